#pragma once
// A tree loaded from an index text, for the tests of the tree and of find.

#include "cache/CacheIndexLoader.h"
#include "cache/CacheProgress.h"
#include "cache/CacheTree.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string_view>

namespace cache_test {

class LoadedTreeTest : public ::testing::Test {
protected:
    void Load(std::string_view index) {
        cache::CacheIndexLoader loader(m_tree, m_progress, m_stop);
        ASSERT_TRUE(loader.Start());
        loader.Feed(index);
        ASSERT_EQ(loader.Finish(), cache::LoadResult::Loaded);
    }

    /// The document whose whole text is `text`.
    cache::CacheTree::ItemId Document(std::string_view text) const {
        for (cache::CacheTree::ItemId id = 0; id < m_tree.ItemCount(); ++id) {
            if (m_tree.Kind(id) >= cache::CacheItemKind::Document && m_tree.Text(id) == text)
                return id;
        }
        ADD_FAILURE() << "no document " << text;
        return cache::CacheTree::kNoItem;
    }

    cache::CacheTree m_tree;
    cache::CacheProgress m_progress;
    std::atomic<bool> m_stop{false};
};

} // namespace cache_test
