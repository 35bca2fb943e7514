#pragma once
// Find in the cache: the documents whose address contains a text, letter case ignored (ASCII),
// as the tree they make: the top-level items kept and, for each kept item, its kept children,
// all in the tree's order.

#include "cache/CacheFoldedSearch.h"
#include "cache/CacheTree.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace cache {

struct CacheFindResult {
    std::size_t matches = 0;
    std::vector<CacheTree::ItemId> topLevel;
    /// The kept children of each kept item that has any (the root item, sites).
    std::unordered_map<CacheTree::ItemId, std::vector<CacheTree::ItemId>> children;
    /// The row of each item in `children` within its parent's kept list (the top level's for a
    /// top-level item).
    std::unordered_map<CacheTree::ItemId, std::uint32_t> rows;
};

/// Every document (and picture) item of `tree` whose text contains `needle`; a site or the root
/// item is kept when a document below it is. Items taken out of the tree are not found.
CacheFindResult FindInCache(const CacheTree& tree, std::string_view needle);

} // namespace cache
