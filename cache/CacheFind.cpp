#include "cache/CacheFind.h"

#include "platform/Text.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <thread>

namespace cache {
namespace {

bool IsDocument(CacheItemKind kind) {
    return kind == CacheItemKind::Document || kind == CacheItemKind::Picture;
}

// Whether a document's text contains the needle, the text taken in its parts. Documents that
// keep only what follows their scheme and host come site by site: what the head (scheme and host)
// gives is worked out once for all the documents in a row that share it.
class PartsMatcher {
public:
    explicit PartsMatcher(std::string_view needle) : m_needle(needle) {}

    bool Matches(const CacheTree::TextParts& parts) {
        if (parts.scheme.empty() && parts.host.empty())
            return ContainsFolded(parts.rest, m_needle);
        if (parts.scheme.data() != m_scheme.data() || parts.host.data() != m_host.data() ||
            parts.scheme.size() != m_scheme.size() || parts.host.size() != m_host.size())
            TakeHead(parts);
        if (m_headHolds || ContainsFolded(parts.rest, m_needle))
            return true;
        // A match across the two: the head ends with the needle's first k bytes, the rest
        // begins with the others.
        for (std::size_t k : m_headEnds) {
            const std::string_view tail = m_needle.substr(k);
            if (parts.rest.size() >= tail.size() && StartsFolded(parts.rest, tail))
                return true;
        }
        return false;
    }

private:
    static bool StartsFolded(std::string_view text, std::string_view foldedPrefix) {
        for (std::size_t i = 0; i < foldedPrefix.size(); ++i) {
            if (platform::ToLowerAscii(text[i]) != foldedPrefix[i])
                return false;
        }
        return true;
    }

    void TakeHead(const CacheTree::TextParts& parts) {
        m_scheme = parts.scheme;
        m_host = parts.host;
        std::string head(parts.scheme);
        head += parts.host;
        m_headHolds = ContainsFolded(head, m_needle);
        m_headEnds.clear();
        for (std::size_t k = 1; k < m_needle.size() && k <= head.size(); ++k) {
            if (StartsFolded(std::string_view(head).substr(head.size() - k), m_needle.substr(0, k)))
                m_headEnds.push_back(k);
        }
    }

    std::string_view m_needle;
    std::string_view m_scheme;
    std::string_view m_host;
    bool m_headHolds = false;
    std::vector<std::size_t> m_headEnds; // k: the head ends with the needle's first k bytes
};

// Marks the documents in [first, last) whose text contains the needle.
void MarkRange(const CacheTree& tree, std::string_view needle, CacheTree::ItemId first, CacheTree::ItemId last,
               std::vector<std::uint8_t>& marks) {
    PartsMatcher matcher(needle);
    for (CacheTree::ItemId id = first; id < last; ++id) {
        if (IsDocument(tree.Kind(id)) && matcher.Matches(tree.Parts(id)))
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
    // A lower-case letter matches itself and its capital with one comparison: they differ in
    // 0x20 alone. Any other byte matches itself only.
    const char mask = (first >= 'a' && first <= 'z') ? 0x20 : 0;
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = 0; i <= last; ++i) {
        if (static_cast<char>(text[i] | mask) != first)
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
            // Documents, nearly every child, are decided here without a call.
            if (marks[child]) {
                ++result.matches;
                kept.push_back(child);
            } else if (!tree.Children(child).empty() && self(self, child)) {
                kept.push_back(child);
            }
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
