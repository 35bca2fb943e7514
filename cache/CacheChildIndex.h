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
    static constexpr std::uint32_t kNoList = 0xFFFFFFFFu;

    /// Adds an item that has no list yet.
    void Insert(std::uint32_t item, std::uint32_t list) {
        if ((m_count + 1) * 2 > m_slots.size())
            Grow();
        Place(item, list);
        ++m_count;
    }
    /// The item's list, or kNoList for an item without one.
    std::uint32_t Find(std::uint32_t item) const {
        if (m_slots.empty())
            return kNoList;
        const std::size_t mask = m_slots.size() - 1;
        std::size_t i = Hash(item) & mask;
        // An empty slot ends the probe: the table is never more than half full.
        while (m_slots[i].item != item) {
            if (m_slots[i].item == kNoItem)
                return kNoList;
            i = (i + 1) & mask;
        }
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
