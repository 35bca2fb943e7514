/*
 * Places items by linear probing and rehashes them into a table of twice the size when it must
 * grow.
 */
#include "cache/CacheChildIndex.h"

#include <algorithm>
#include <utility>

namespace cache {

void CacheChildIndex::Place(std::uint32_t item, std::uint32_t list) {
    // The mask needs a power-of-two size: 16, 32, 64.
    const std::size_t mask = m_slots.size() - 1;
    std::size_t i = Hash(item) & mask;
    while (m_slots[i].item != kNoItem)
        i = (i + 1) & mask;
    m_slots[i] = {item, list};
}

void CacheChildIndex::Grow() {
    std::vector<Slot> old = std::move(m_slots);
    m_slots.assign(std::max<std::size_t>(16, old.size() * 2), Slot{});
    for (const Slot& slot : old) {
        if (slot.item != kNoItem)
            Place(slot.item, slot.list);
    }
}

} // namespace cache
