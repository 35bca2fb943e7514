#include "platform/LargeMemory.h"

#include <cstdint>
#include <sys/mman.h>

// A build with the address sanitizer keeps large arrays on the heap, where it checks them.
#if defined(__SANITIZE_ADDRESS__)
#define NORVO_LARGE_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVO_LARGE_ON_HEAP 1
#endif
#endif

namespace platform {
namespace {

constexpr std::size_t kLargeFrom = std::size_t{1} << 20;
constexpr std::size_t kHugePage = std::size_t{2} << 20;

std::size_t RoundUp(std::size_t bytes, std::size_t unit) {
    return (bytes + unit - 1) / unit * unit;
}

/// Whether a block of `bytes` comes from the heap.
bool OnHeap(std::size_t bytes) {
#if defined(NORVO_LARGE_ON_HEAP)
    (void)bytes;
    return true;
#else
    return bytes < kLargeFrom;
#endif
}

} // namespace

void* AllocateLarge(std::size_t bytes) noexcept {
    if (OnHeap(bytes))
        return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
    if (bytes > SIZE_MAX - 2 * kHugePage)
        return nullptr;
    const std::size_t size = RoundUp(bytes, kHugePage);
    // Mapped with a huge page to spare, so that the block can start on a huge page's boundary;
    // what lies before and after it is given back.
    void* mapped = ::mmap(nullptr, size + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    const auto at = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t start = RoundUp(at, kHugePage);
    if (start > at)
        ::munmap(mapped, start - at);
    if (const std::size_t after = kHugePage - (start - at); after > 0)
        ::munmap(reinterpret_cast<void*>(start + size), after);
    // Only a wish: without huge pages the block is ordinary memory.
    ::madvise(reinterpret_cast<void*>(start), size, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(start);
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
    if (block == nullptr)
        return;
    if (OnHeap(bytes)) {
        ::operator delete(block);
        return;
    }
    ::munmap(block, RoundUp(bytes, kHugePage));
}

} // namespace platform
