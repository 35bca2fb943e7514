#include "platform/LargeMemory.h"

namespace platform {

// Large pages on Windows need a right an ordinary user lacks: the heap serves every size.
void* AllocateLarge(std::size_t bytes) noexcept {
    return ::operator new(bytes == 0 ? 1 : bytes, std::nothrow);
}

void FreeLarge(void* block, std::size_t bytes) noexcept {
    (void)bytes;
    ::operator delete(block);
}

} // namespace platform
