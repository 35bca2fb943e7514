#include "cache/CacheSecondThread.h"

#include <atomic>
#include <new>
#include <system_error>
#include <utility>

namespace cache {
namespace {

std::atomic<std::size_t> g_sortListsAbove{kSortListsOnTwoThreadsAbove};
std::atomic<std::size_t> g_findAbove{kFindOnTwoThreadsAbove};
std::atomic<std::size_t> g_cutIndexAbove{kCutIndexOnTwoThreadsAbove};
std::atomic<std::size_t> g_cutIndexBlockBytes{kCutIndexBlockBytes};

std::atomic<std::size_t>& Threshold(SharedWork work) {
    switch (work) {
    case SharedWork::SortLists:
        return g_sortListsAbove;
    case SharedWork::FindScan:
        return g_findAbove;
    case SharedWork::CutIndex:
        break;
    }
    return g_cutIndexAbove;
}

} // namespace

bool OnTwoThreads(SharedWork work, std::size_t size) {
    if (work == SharedWork::CutIndex && size > kCutIndexOnTwoThreadsUpTo)
        return false; // a piece that large is no read of the file
    return size > Threshold(work).load(std::memory_order_relaxed);
}

std::size_t TwoThreadsAbove(SharedWork work) {
    return Threshold(work).load(std::memory_order_relaxed);
}

void SetTwoThreadsAbove(SharedWork work, std::size_t size) {
    Threshold(work).store(size, std::memory_order_relaxed);
}

std::size_t CutIndexBlockBytes() {
    return g_cutIndexBlockBytes.load(std::memory_order_relaxed);
}

void SetCutIndexBlockBytes(std::size_t bytes) {
    g_cutIndexBlockBytes.store(bytes == 0 ? 1 : bytes, std::memory_order_relaxed);
}

bool TryStartThread(std::thread& thread, std::function<void()> work) {
    try {
        thread = std::thread(std::move(work));
        return true;
    } catch (const std::system_error&) {
        return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

SecondThread::SecondThread(std::function<void()> work) : m_work(std::move(work)) {
    m_started = TryStartThread(m_thread, m_work);
}

void SecondThread::Join() {
    if (m_done)
        return;
    m_done = true;
    if (m_thread.joinable())
        m_thread.join();
    else if (!m_started)
        m_work();
}

} // namespace cache
