#pragma once
// The tree's items that have a list of children, each to the number of its list: open addressing
// with linear probing, at most half full, for a view asks for the children of every row it lays
// out.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cache {

class CacheChildIndex {
public:
    static constexpr std::uint32_t kNoItem = 0xFFFFFFFFu;

    /// Adds an item that has no list yet.
    void Insert(std::uint32_t item, std::uint32_t list) {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        Place(item, list);
        ++m_count;
    }
    /// The list of an item that has one.
    std::uint32_t Find(std::uint32_t item) const {
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = Hash(item) & mask;
        while (m_slots[i].item != item)
            i = (i + 1) & mask;
        return m_slots[i].list;
    }
    std::size_t Bytes() const { return m_slots.capacity() * sizeof(Slot); }

private:
    struct Slot {
        std::uint32_t item = kNoItem;
        std::uint32_t list = 0;
    };
    static std::size_t Hash(std::uint32_t item) {
        return static_cast<std::size_t>((std::uint64_t{item} * 0x9E3779B97F4A7C15ull) >> 32);
    }
    void Place(std::uint32_t item, std::uint32_t list);
    void Grow();

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

} // namespace cache
