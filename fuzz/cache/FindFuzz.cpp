// Find on a tree loaded from any index, with any needle: the documents it keeps are exactly those
// whose whole address holds the needle, letter case ignored, whatever the scan of the stored
// texts meets (texts shared with a site, texts that run on into the next one, long texts).

#include "cache/CacheFind.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheTree.h"
#include "platform/Text.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

bool IsDocument(const cache::CacheTree& tree, cache::CacheTree::ItemId item) {
    return tree.Kind(item) == cache::CacheItemKind::Document || tree.Kind(item) == cache::CacheItemKind::Picture;
}

// Counts the documents below `list` (reached through the lists) whose text holds the needle.
std::size_t PlainMatches(const cache::CacheTree& tree, std::span<const cache::CacheTree::ItemId> list,
                         const std::string& folded) {
    std::size_t matches = 0;
    for (cache::CacheTree::ItemId item : list) {
        if (IsDocument(tree, item) && platform::ToLowerAscii(tree.Text(item)).find(folded) != std::string::npos)
            ++matches;
        else
            matches += PlainMatches(tree, tree.Children(item), folded);
    }
    return matches;
}

} // namespace

// The first byte gives the needle's length; the needle follows, then the index.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t length = std::min<std::size_t>(data[0] % 24, size - 1);
    const std::string_view needle(reinterpret_cast<const char*>(data + 1), length);
    const std::string_view index(reinterpret_cast<const char*>(data + 1 + length), size - 1 - length);
    std::atomic<bool> stop{false};
    cache::CacheProgress progress;
    cache::CacheTree tree;
    cache::CacheIndexLoader loader(tree, progress, stop);
    Check(loader.Start());
    loader.Feed(index);
    loader.Finish();

    const cache::CacheFindResult found = cache::FindInCache(tree, needle);
    Check(found.matches == PlainMatches(tree, tree.TopLevel(), platform::ToLowerAscii(needle)));
    // What is kept is in the tree's order, and every kept document holds the needle.
    for (const auto& [parent, kept] : found.children) {
        std::size_t from = 0;
        const auto children = tree.Children(parent);
        for (cache::CacheTree::ItemId item : kept) {
            while (from < children.size() && children[from] != item)
                ++from;
            Check(from < children.size());
            if (found.children.count(item) == 0)
                Check(cache::ContainsFolded(tree.Text(item), platform::ToLowerAscii(needle)));
        }
    }
    return 0;
}
