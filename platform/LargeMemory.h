#pragma once
// Memory for large arrays that are filled from their start, such as the cache tree's items and
// texts. Where the system offers huge pages it is asked for in them: filling the array then costs
// one page fault every 2 MiB rather than every 4 KiB, and on a virtual machine a fault can cost
// more than the work that writes the page.

#include <cstddef>
#include <limits>
#include <new>

// A build with the address sanitizer keeps large arrays on the heap, where it checks them.
#if defined(__SANITIZE_ADDRESS__)
#define NORVO_LARGE_ON_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVO_LARGE_ON_HEAP 1
#endif
#endif

namespace platform {

/// At least `bytes` of memory aligned for any object, or nullptr. Requests under 1 MiB come from
/// the ordinary heap.
void* AllocateLarge(std::size_t bytes) noexcept;
/// Gives back a block of AllocateLarge, with the size it was asked for.
void FreeLarge(void* block, std::size_t bytes) noexcept;

/// An allocator for containers that may grow large.
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) noexcept {}

    T* allocate(std::size_t count) {
        if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
#if defined(NORVO_LARGE_ON_HEAP)
        return static_cast<T*>(::operator new(count * sizeof(T)));
#else
        void* block = AllocateLarge(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
#endif
    }
    void deallocate(T* block, std::size_t count) noexcept {
#if defined(NORVO_LARGE_ON_HEAP)
        (void)count;
        ::operator delete(block);
#else
        FreeLarge(block, count * sizeof(T));
#endif
    }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace platform
