#pragma once
// The tree as `norvo cache list` prints it: one item a line in the tree's order, two blanks of
// indent per level.

#include "cache/CacheTree.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace cache {

/// `shown`, when given, makes a text fit to print; it is asked only for texts that are not plain
/// printable ASCII (those are printed as they are).
std::string FormatCacheTree(const CacheTree& tree, std::string (*shown)(std::string_view) = nullptr);
/// The same, handed to `write` in pieces of about `pieceBytes`.
void WriteCacheTree(const CacheTree& tree, const std::function<void(std::string_view)>& write,
                    std::string (*shown)(std::string_view), std::size_t pieceBytes);

} // namespace cache
