// The index of the tree's lists of children: every item added finds its list, whatever the table
// has grown through, and an item without a list is answered, not searched for ever.

#include "cache/CacheChildIndex.h"

#include <gtest/gtest.h>

using namespace cache;

namespace {

TEST(CacheChildIndex, FindsEveryListAndAnswersForItemsWithout) {
    CacheChildIndex index;
    EXPECT_EQ(index.Find(0), CacheChildIndex::kNoList) << "an empty index";
    EXPECT_EQ(index.Find(CacheChildIndex::kNoItem - 1), CacheChildIndex::kNoList);
    // Items that collide, spread and lie at the top of the range; the table grows on the way.
    std::vector<std::uint32_t> items;
    for (std::uint32_t i = 0; i < 3000; ++i)
        items.push_back(i % 3 == 0 ? i * 16 : (i % 3 == 1 ? i * 2654435761u : 0xFFFFFFFEu - i));
    for (std::uint32_t list = 0; list < items.size(); ++list) {
        index.Insert(items[list], list);
        EXPECT_EQ(index.Find(items[list]), list);
        EXPECT_EQ(index.Find(7), CacheChildIndex::kNoList) << "an item without a list, at " << list;
    }
    for (std::uint32_t list = 0; list < items.size(); ++list)
        ASSERT_EQ(index.Find(items[list]), list) << items[list];
    for (std::uint32_t item : {1u, 17u, 33u, 0xFFFFFFFEu - 3000u})
        EXPECT_EQ(index.Find(item), CacheChildIndex::kNoList) << item;
}

} // namespace
