#include "cache/CacheFind.h"

#include "platform/Text.h"

#include <cstring>
#include <span>
#include <string>
#include <thread>

namespace cache {
namespace {

bool IsDocument(CacheItemKind kind) {
    return kind == CacheItemKind::Document || kind == CacheItemKind::Picture;
}

// Marks the documents in [first, last) whose text contains the needle.
void MarkRange(const CacheTree& tree, std::string_view needle, CacheTree::ItemId first, CacheTree::ItemId last,
               std::vector<std::uint8_t>& marks) {
    for (CacheTree::ItemId id = first; id < last; ++id) {
        if (IsDocument(tree.Kind(id)) && ContainsFolded(tree.Text(id), needle))
            marks[id] = 1;
    }
}

} // namespace

bool ContainsFolded(std::string_view text, std::string_view needle) {
    if (needle.empty())
        return true;
    if (text.size() < needle.size())
        return false;
    const char first = needle[0];
    const char firstUpper = (first >= 'a' && first <= 'z') ? static_cast<char>(first - 'a' + 'A') : first;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        const char c = text[i];
        if (c != first && c != firstUpper)
            continue;
        std::size_t k = 1;
        while (k < needle.size() && platform::ToLowerAscii(text[i + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return true;
    }
    return false;
}

CacheFindResult FindInCache(const CacheTree& tree, std::string_view needleText) {
    const std::string needle = platform::ToLowerAscii(needleText);
    const auto count = static_cast<CacheTree::ItemId>(tree.ItemCount());

    // The scan runs over the items in the order their texts are stored (fast on memory), on two
    // threads for a large tree; the tree's order is then walked with the marks.
    std::vector<std::uint8_t> marks(count, 0);
    constexpr CacheTree::ItemId kSplitAbove = 200'000;
    if (count > kSplitAbove) {
        const CacheTree::ItemId half = count / 2;
        std::thread other([&] { MarkRange(tree, needle, half, count, marks); });
        MarkRange(tree, needle, 0, half, marks);
        other.join();
    } else {
        MarkRange(tree, needle, 0, count, marks);
    }

    CacheFindResult result;
    // Depth-first over the kept structure: an item is kept when it is a marked document or has
    // kept children.
    auto keep = [&](auto& self, CacheTree::ItemId item) -> bool {
        if (marks[item]) {
            ++result.matches;
            return true;
        }
        std::span<const CacheTree::ItemId> children = tree.Children(item);
        if (children.empty())
            return false;
        std::vector<CacheTree::ItemId> kept;
        for (CacheTree::ItemId child : children) {
            if (self(self, child))
                kept.push_back(child);
        }
        if (kept.empty())
            return false;
        result.children.emplace(item, std::move(kept));
        return true;
    };
    for (CacheTree::ItemId item : tree.TopLevel()) {
        if (keep(keep, item))
            result.topLevel.push_back(item);
    }
    return result;
}

} // namespace cache
