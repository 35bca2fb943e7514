#pragma once
// When the cache's work goes to a second thread, and how a thread is started there.
//
// A second thread pays for its start only on large work: each kind of work has a threshold, named
// here, from which it is shared (tests, benchmarks and fuzz targets may set another). A thread
// that cannot be started (std::system_error) is no failure: the work then runs on the calling
// thread, with the same result. `CacheJobRunner` (one job at a time beside the window) is apart.

#include <cstddef>
#include <functional>
#include <thread>

namespace cache {

/// Work that may be shared with a second thread, and what its size counts.
enum class SharedWork {
    SortLists,  // sorting a loaded tree's lists: the tree's items
    FindScan,   // find's scan of the stored texts: the tree's items
    CutIndex,   // cutting a piece of the index fed to the load: its bytes
};

/// The default thresholds: work larger than these is shared.
inline constexpr std::size_t kSortListsOnTwoThreadsAbove = 100'000;
inline constexpr std::size_t kFindOnTwoThreadsAbove = 200'000;
/// Pieces of the index of 256 KiB and more, up to kCutIndexOnTwoThreadsUpTo, are cut on two
/// threads (one read of the file is 1 MiB), in blocks of kCutIndexBlockBytes.
inline constexpr std::size_t kCutIndexOnTwoThreadsAbove = (std::size_t{256} << 10) - 1;
inline constexpr std::size_t kCutIndexOnTwoThreadsUpTo = std::size_t{64} << 20;
inline constexpr std::size_t kCutIndexBlockBytes = std::size_t{32} << 10;

/// True when work of `size` goes to a second thread.
bool OnTwoThreads(SharedWork work, std::size_t size);
/// The size above which `work` is shared.
std::size_t TwoThreadsAbove(SharedWork work);
/// Sets that size (tests, benchmarks, fuzz targets); for the whole process.
void SetTwoThreadsAbove(SharedWork work, std::size_t size);
/// The size of the blocks an index piece is cut in, and its setting.
std::size_t CutIndexBlockBytes();
void SetCutIndexBlockBytes(std::size_t bytes);

/// Sets the threshold of `work` for as long as it lives, then puts back the one before.
class ScopedTwoThreadsAbove {
public:
    ScopedTwoThreadsAbove(SharedWork work, std::size_t size) : m_work(work), m_before(TwoThreadsAbove(work)) {
        SetTwoThreadsAbove(work, size);
    }
    ScopedTwoThreadsAbove(const ScopedTwoThreadsAbove&) = delete;
    ScopedTwoThreadsAbove& operator=(const ScopedTwoThreadsAbove&) = delete;
    ~ScopedTwoThreadsAbove() { SetTwoThreadsAbove(m_work, m_before); }

private:
    SharedWork m_work;
    std::size_t m_before;
};

/// Starts `work` on a new thread; returns false, `thread` untouched, when none can be started.
bool TryStartThread(std::thread& thread, std::function<void()> work);

/// Work handed to a second thread beside the caller's own. When no thread can be started, Join
/// runs it on the calling thread instead: work that shares its items with the caller (each
/// taken once) then finds nothing left, other work is simply done in turn.
class SecondThread {
public:
    explicit SecondThread(std::function<void()> work);
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;
    ~SecondThread() { Join(); }

    /// Waits for the work (or does it now) once; later calls do nothing.
    void Join();
    /// False when the work had no thread of its own.
    bool Started() const { return m_started; }

private:
    std::function<void()> m_work;
    std::thread m_thread;
    bool m_started = false;
    bool m_done = false;
};

} // namespace cache
