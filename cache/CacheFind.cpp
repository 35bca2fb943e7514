#include "cache/CacheFind.h"

#include "cache/CacheSecondThread.h"
#include "platform/Text.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string>

namespace cache {
namespace {

bool IsDocument(CacheItemKind kind) {
    return kind == CacheItemKind::Document || kind == CacheItemKind::Picture;
}

bool StartsFolded(std::string_view text, std::string_view foldedPrefix) {
    if (text.size() < foldedPrefix.size())
        return false;
    for (std::size_t i = 0; i < foldedPrefix.size(); ++i) {
        if (platform::ToLowerAscii(text[i]) != foldedPrefix[i])
            return false;
    }
    return true;
}

// One bit per item, set by both scanning threads with atomic operations.
class ItemMarks {
public:
    explicit ItemMarks(std::size_t count)
        // calloc: the pages of a large array come zeroed from the system and cost nothing until
        // touched.
        : m_words(static_cast<std::uint64_t*>(std::calloc(count / 64 + 1, sizeof(std::uint64_t)))) {
        if (m_words == nullptr)
            throw std::bad_alloc();
    }
    void Set(CacheTree::ItemId item) {
        std::atomic_ref<std::uint64_t>(m_words.get()[item / 64]).fetch_or(Bit(item), std::memory_order_relaxed);
    }
    bool IsSet(CacheTree::ItemId item) const {
        return (std::atomic_ref<std::uint64_t>(m_words.get()[item / 64]).load(std::memory_order_relaxed) & Bit(item)) != 0;
    }
    /// Only once the threads that set marks have been joined.
    bool operator[](CacheTree::ItemId item) const { return (m_words.get()[item / 64] & Bit(item)) != 0; }

private:
    static std::uint64_t Bit(CacheTree::ItemId item) { return std::uint64_t{1} << (item % 64); }
    struct Free {
        void operator()(std::uint64_t* words) const { std::free(words); }
    };
    std::unique_ptr<std::uint64_t[], Free> m_words;
};

// The found documents, and the items on the way down to them (whose lists find walks).
struct Found {
    explicit Found(const CacheTree& scanned)
        : tree(scanned), documents(scanned.ItemCount()), through(scanned.ItemCount()) {}

    void Document(CacheTree::ItemId item) {
        documents.Set(item);
        // Up to the top; an item already marked has its ancestors marked, or about to be by
        // the thread that marked it.
        for (CacheTree::ItemId up = tree.Parent(item); up != CacheTree::kNoItem && !through.IsSet(up);
             up = tree.Parent(up))
            through.Set(up);
    }

    const CacheTree& tree;
    ItemMarks documents;
    ItemMarks through;
};

// Scans one run of stored texts: a place where the needle occurs is mapped to the item whose
// text holds it, found by walking the run's items from the last one found.
void ScanRun(const CacheTree& tree, const CacheTree::TextRun& run, std::string_view needle, Found& found) {
    const auto count = static_cast<CacheTree::ItemId>(tree.ItemCount());
    CacheTree::ItemId item = run.firstItem;
    std::size_t from = 0;
    for (;;) {
        const std::size_t at = FindFolded(run.bytes, needle, from);
        if (at == std::string_view::npos)
            return;
        while (item < count && tree.StoredEnd(item) <= at)
            ++item;
        if (item == count)
            return;
        const std::uint32_t end = tree.StoredEnd(item);
        if (at + needle.size() > end) { // it runs on into the next item's text
            from = at + 1;
            continue;
        }
        if (IsDocument(tree.Kind(item)))
            found.Document(item);
        from = end; // one place is enough
        ++item;
    }
}

// What the text before a shared document's stored text (its scheme and host) gives.
struct Head {
    bool holds = false;                // the needle lies in the head: every such document matches
    std::vector<std::size_t> endsWith; // k: the head ends with the needle's first k bytes
};

Head LookAtHead(std::string_view scheme, std::string_view host, std::string_view needle) {
    std::string head(scheme);
    head += host;
    Head result;
    result.holds = ContainsFolded(head, needle);
    if (!result.holds) {
        for (std::size_t k = 1; k < needle.size() && k <= head.size(); ++k) {
            if (StartsFolded(std::string_view(head).substr(head.size() - k), needle.substr(0, k)))
                result.endsWith.push_back(k);
        }
    }
    return result;
}

// The documents of a list that keep only what follows their scheme and host, where the needle
// lies in that head or begins in it.
void ScanHeads(const CacheTree& tree, std::span<const CacheTree::ItemId> list, std::string_view needle,
               Found& found) {
    if (list.empty())
        return;
    const CacheTree::ItemId parent = tree.Parent(list.front());
    if (parent == CacheTree::kNoItem || tree.SharedScheme(parent) >= 0)
        return; // its children keep their whole texts
    const std::string_view host = tree.Parts(parent).rest;
    const std::span<const std::string> schemes = tree.Schemes();
    std::vector<Head> heads;
    bool any = false;
    for (const std::string& scheme : schemes) {
        heads.push_back(LookAtHead(scheme, host, needle));
        any = any || heads.back().holds || !heads.back().endsWith.empty();
    }
    if (!any)
        return;
    for (CacheTree::ItemId item : list) {
        const int scheme = tree.SharedScheme(item);
        if (scheme < 0 || !IsDocument(tree.Kind(item)))
            continue;
        const Head& head = heads[static_cast<std::size_t>(scheme)];
        bool match = head.holds;
        if (!match && !head.endsWith.empty()) {
            const std::string_view rest = tree.Parts(item).rest;
            for (std::size_t k : head.endsWith) {
                if (StartsFolded(rest, needle.substr(k))) {
                    match = true;
                    break;
                }
            }
        }
        if (match)
            found.Document(item);
    }
}

// Part `part` of `parts` of the scan: its share of the runs and of the lists; the first part
// also takes the texts kept apart.
void ScanPart(const CacheTree& tree, std::string_view needle, std::size_t part, std::size_t parts, Found& found) {
    const std::size_t runs = tree.TextRunCount();
    for (std::size_t run = runs * part / parts; run < runs * (part + 1) / parts; ++run)
        ScanRun(tree, tree.TextRunAt(run), needle, found);
    const std::size_t lists = tree.ListCount();
    for (std::size_t list = lists * part / parts; list < lists * (part + 1) / parts; ++list)
        ScanHeads(tree, tree.ListAt(list), needle, found);
    if (part == 0) {
        for (CacheTree::ItemId item : tree.ItemsWithTextApart()) {
            if (IsDocument(tree.Kind(item)) && ContainsFolded(tree.Parts(item).rest, needle))
                found.Document(item);
        }
    }
}

} // namespace

CacheFindResult FindInCache(const CacheTree& tree, std::string_view needleText) {
    const std::string needle = platform::ToLowerAscii(needleText);
    CacheFindResult result;
    if (tree.ItemCount() == 0)
        return result;

    // The scan runs over the texts where they are stored, not item by item; a large tree's on two
    // threads. The tree's order is then walked through the items the scan marked.
    Found found(tree);
    if (needle.empty()) {
        for (CacheTree::ItemId item = 0; item < tree.ItemCount(); ++item) {
            if (IsDocument(tree.Kind(item)))
                found.Document(item);
        }
    } else if (OnTwoThreads(SharedWork::FindScan, tree.ItemCount())) {
        SecondThread other([&] { ScanPart(tree, needle, 1, 2, found); });
        ScanPart(tree, needle, 0, 2, found);
        other.Join();
    } else {
        ScanPart(tree, needle, 0, 1, found);
    }

    // Depth-first through the marked items: an item is kept when it is a found document or has
    // kept children.
    auto keep = [&](auto& self, CacheTree::ItemId item) -> bool {
        if (found.documents[item]) {
            ++result.matches;
            return true;
        }
        if (!found.through[item])
            return false;
        std::vector<CacheTree::ItemId> kept;
        for (CacheTree::ItemId child : tree.Children(item)) {
            if (found.documents[child]) {
                ++result.matches;
                kept.push_back(child);
            } else if (found.through[child] && self(self, child)) {
                result.rows.emplace(child, static_cast<std::uint32_t>(kept.size()));
                kept.push_back(child);
            }
        }
        if (kept.empty())
            return false;
        result.children.emplace(item, std::move(kept));
        return true;
    };
    for (CacheTree::ItemId item : tree.TopLevel()) {
        if (keep(keep, item)) {
            if (result.children.count(item) != 0)
                result.rows.emplace(item, static_cast<std::uint32_t>(result.topLevel.size()));
            result.topLevel.push_back(item);
        }
    }
    return result;
}

} // namespace cache
