#pragma once
// Memory for large arrays that are filled from their start, such as the cache tree's items and
// texts. Where the system offers huge pages it is asked for in them: filling the array then costs
// one page fault every 2 MiB rather than every 4 KiB, and on a virtual machine a fault can cost
// more than the work that writes the page.

#include <cstddef>
#include <limits>
#include <new>

namespace platform {

/// At least `bytes` of memory aligned for any object, or nullptr. Requests under 1 MiB come from
/// the ordinary heap, and so does every request in a build with the address sanitizer, which
/// checks the heap only.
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
        void* block = AllocateLarge(count * sizeof(T));
        if (block == nullptr)
            throw std::bad_alloc();
        return static_cast<T*>(block);
    }
    void deallocate(T* block, std::size_t count) noexcept { FreeLarge(block, count * sizeof(T)); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const noexcept {
        return true;
    }
};

} // namespace platform
