// Large blocks: every byte asked for can be written and read back, small and large requests alike,
// and blocks are aligned for any object.

#include "platform/LargeMemory.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

TEST(LargeMemoryTest, EveryByteAskedForIsThere) {
    constexpr std::size_t kMiB = std::size_t{1} << 20;
    for (std::size_t size : {std::size_t{0}, std::size_t{1}, kMiB - 1, kMiB, 3 * kMiB + 5, 2 * kMiB}) {
        auto* block = static_cast<unsigned char*>(platform::AllocateLarge(size));
        ASSERT_NE(block, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignof(std::max_align_t), 0u) << size;
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<unsigned char>(i * 7);
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < size; ++i)
            wrong += block[i] != static_cast<unsigned char>(i * 7);
        EXPECT_EQ(wrong, 0u) << size;
        platform::FreeLarge(block, size);
    }
    platform::FreeLarge(nullptr, 1);
}

TEST(LargeMemoryTest, AContainerGrowsThroughTheAllocator) {
    std::vector<std::uint32_t, platform::LargeAllocator<std::uint32_t>> values;
    for (std::uint32_t i = 0; i < 1'000'000; ++i) // past 1 MiB: the last blocks are mapped
        values.push_back(i);
    std::uint64_t sum = 0;
    for (std::uint32_t v : values)
        sum += v;
    EXPECT_EQ(sum, std::uint64_t{999'999} * 1'000'000 / 2);
}

} // namespace
