#include "cache/CacheTree.h"

#include "cache/CacheSecondThread.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <new>
#include <stdexcept>

namespace cache {
namespace {

// Only A to Z change (65 becomes 97); bytes from 128 up stand for themselves, so accented letters
// are not folded and sort by byte value.
constexpr std::array<unsigned char, 256> MakeFoldTable() {
    std::array<unsigned char, 256> table{};
    for (unsigned i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i - 'A' + 'a' : i);
    return table;
}

constexpr std::array<unsigned char, 256> kFold = MakeFoldTable();

// Three-way comparison of two texts from byte `from` on, case-folded (ASCII); a text that is a
// prefix of the other comes first.
int CompareFolded(const char* a, std::size_t aLength, const char* b, std::size_t bLength, std::size_t from) {
    std::size_t n = std::min(aLength, bLength);
    // `from` may lie past the end of either text, as SortList's does for short ones: the loop then
    // does nothing and the lengths decide.
    for (std::size_t i = from; i < n; ++i) {
        // The cast comes first because a plain char can be negative, which would index before the
        // table.
        unsigned x = kFold[static_cast<unsigned char>(a[i])];
        unsigned y = kFold[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

} // namespace

// The picture number for an item of this kind; a load error has none and gives -1.
int CacheItemImage(CacheItemKind kind) {
    switch (kind) {
    case CacheItemKind::Root:
        return 0;
    case CacheItemKind::Site:
        return 2;
    case CacheItemKind::Document:
        return 4;
    case CacheItemKind::Picture:
        return 6;
    case CacheItemKind::LoadError:
        break;
    }
    return -1;
}

// Ids start again at 0 afterwards, so an id kept from before would name another item or none.
void CacheTree::Clear() {
    *this = CacheTree();
}

// Only a hint: `count` may be a rough guess, and when that much room cannot be had the list simply
// grows as items arrive.
void CacheTree::Reserve(std::size_t count) {
    try {
        m_items.reserve(count);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

std::string_view CacheTree::StoredText(const Item& item) const {
    if ((item.meta & kLong) != 0)
        return m_longTexts[item.text];
    const std::uint32_t length = item.meta & kLengthMask;
    if (length == 0)
        return {};
    return m_texts.At(item.text, length);
}

std::uint32_t CacheTree::StoreText(std::string_view text, std::uint32_t& meta, ItemId item) {
    if (text.size() > kLengthMask || !m_texts.HasRoomFor(text.size())) {
        meta |= kLong;
        m_longTexts.emplace_back(text);
        m_longItems.push_back(item);
        return static_cast<std::uint32_t>(m_longTexts.size() - 1);
    }
    meta |= static_cast<std::uint32_t>(text.size());
    if (text.empty())
        return 0;
    return m_texts.Store(text, item);
}

std::span<char> CacheTree::LendRoom() {
    return m_texts.LendRoom();
}

CacheTree::ItemId CacheTree::NewItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    // Texts beyond 256 MiB cannot occur in an index line a person could use; they are cut.
    constexpr std::size_t kMaxTextLength = (std::size_t{1} << 28) - 1;
    if (text.size() > kMaxTextLength)
        text = text.substr(0, kMaxTextLength);
    std::uint32_t meta = (static_cast<std::uint32_t>(kind) & 7u) << kKindShift;
    // A document whose host, after the first "//", is its parent's text keeps only what follows.
    if (parent != kNoItem && (m_items[parent].meta & kShared) == 0) {
        // The parent has to be stored whole, as Parts takes its stored text for the host. The
        // match is exact in case too, or the text could not be put together again byte for byte.
        const std::string_view host = StoredText(m_items[parent]);
        const std::size_t slashes = text.find("//");
        if (slashes != std::string_view::npos && text.size() - slashes - 2 >= host.size() &&
            text.compare(slashes + 2, host.size(), host) == 0) {
            const std::string_view scheme = text.substr(0, slashes + 2);
            std::uint32_t index = m_lastScheme;
            // The scheme used last is tried before the search, which saves the loop for runs of
            // items with the same one.
            if (index >= m_schemes.size() || m_schemes[index] != scheme) {
                index = 0;
                while (index < m_schemes.size() && m_schemes[index] != scheme)
                    ++index;
                // With kMostSchemes known already, a new scheme is not added: `index` stays past
                // the end and the item keeps its whole text.
                if (index == m_schemes.size() && m_schemes.size() < kMostSchemes)
                    m_schemes.emplace_back(scheme);
            }
            if (index < m_schemes.size()) {
                m_lastScheme = index;
                meta |= kShared | (index << kSchemeShift);
                text.remove_prefix(slashes + 2 + host.size());
            }
        }
    }
    auto id = static_cast<ItemId>(m_items.size());
    // Stored before the record is added, so that a failure here leaves no item without a text.
    const std::uint32_t at = StoreText(text, meta, id);
    m_items.push_back(Item{at, parent, meta});
    return id;
}

CacheTree::TextRun CacheTree::TextRunAt(std::size_t run) const {
    const CacheTextArena::Run bytes = m_texts.RunAt(run);
    return {bytes.bytes, bytes.firstItem};
}

CacheTree::TextParts CacheTree::Parts(ItemId item) const {
    const Item& it = m_items[item];
    if ((it.meta & kShared) == 0)
        return {{}, {}, StoredText(it)};
    // The shift without a mask works only while the scheme number holds the topmost bits of
    // `meta`; no flag may be put above it.
    return {m_schemes[it.meta >> kSchemeShift], StoredText(m_items[it.parent]), StoredText(it)};
}

void CacheTree::AppendText(ItemId item, std::string& out) const {
    const TextParts parts = Parts(item);
    out.reserve(out.size() + parts.Size());
    out += parts.scheme;
    out += parts.host;
    out += parts.rest;
}

// Makes the list on first use, so code that only looks must test kHasList first. The reference
// holds until another parent's first list is made, which may move them all.
std::vector<CacheTree::ItemId>& CacheTree::ListOf(ItemId parent) {
    if (parent == kNoItem)
        return m_topLevel;
    Item& p = m_items[parent];
    if ((p.meta & kHasList) == 0) {
        p.meta |= kHasList;
        m_listOf.Insert(parent, static_cast<std::uint32_t>(m_childLists.size()));
        m_childLists.emplace_back();
        m_lastListParent = parent;
        m_lastList = static_cast<std::uint32_t>(m_childLists.size() - 1);
        return m_childLists.back();
    }
    // Remembers the last parent, so that a run of documents of one site needs a single lookup.
    if (parent != m_lastListParent) {
        m_lastListParent = parent;
        m_lastList = m_listOf.Find(parent);
    }
    return m_childLists[m_lastList];
}

// Appends in load order; the list is unsorted until SortItems runs.
CacheTree::ItemId CacheTree::AddItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    ItemId id = NewItem(text, kind, parent);
    ListOf(parent).push_back(id);
    return id;
}

// The item has an id and a text but no row until its id is given to InsertChildren.
CacheTree::ItemId CacheTree::AddPendingItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    return NewItem(text, kind, parent);
}

int CacheTree::CompareItems(ItemId a, ItemId b) const {
    const Item& x = m_items[a];
    const Item& y = m_items[b];
    const std::uint32_t xShared = x.meta & kShared;
    const std::uint32_t yShared = y.meta & kShared;
    // Both whole, or both the rest after the same scheme and host: the stored texts decide.
    if ((xShared == 0 && yShared == 0) ||
        (xShared != 0 && yShared != 0 && x.parent == y.parent && (x.meta >> kSchemeShift) == (y.meta >> kSchemeShift))) {
        const std::string_view s = StoredText(x);
        const std::string_view t = StoredText(y);
        return CompareFolded(s.data(), s.size(), t.data(), t.size(), 0);
    }
    // Mixed forms, such as a whole text against a shared one, have no common starting point, so
    // both are built in full.
    const std::string s = Text(a);
    const std::string t = Text(b);
    return CompareFolded(s.data(), s.size(), t.data(), t.size(), 0);
}

// The id breaks ties, so no two items are equal and a binary search ends at the very item sought,
// even among equal texts.
bool CacheTree::Less(ItemId a, ItemId b) const {
    const int order = CompareItems(a, b);
    return order != 0 ? order < 0 : a < b;
}

// The parent's list must be sorted already, and `items` must be in no list yet. The caller's
// `items` come back sorted.
void CacheTree::InsertChildren(ItemId parent, std::vector<ItemId>& items, ChangeObserver& observer) {
    if (items.empty())
        return;
    SortList(items);
    std::vector<ItemId>& list = ListOf(parent);
    const auto before = static_cast<std::uint32_t>(list.size());
    const auto less = [this](ItemId a, ItemId b) { return Less(a, b); };
    const bool inOrder = before == 0 || less(list.back(), items.front());
    // A few items into a long list (new sites below the root): each goes to its place, found in
    // a few comparisons, and a view moves only the rows after it.
    constexpr std::size_t kOneByOneUpTo = 16;
    if (!inOrder && items.size() <= kOneByOneUpTo) {
        auto from = list.begin();
        for (ItemId item : items) {
            // The items are sorted, so each search goes on from the one before. Putting A and C
            // into B, D reports row 0, then row 2, counted in the list as it stands at that
            // moment.
            from = std::lower_bound(from, list.end(), item, less);
            const auto row = static_cast<std::uint32_t>(from - list.begin());
            observer.BeforeInsert(parent, row, 1);
            // The insertion may move the list in memory, so `from` is taken anew from its result.
            from = list.insert(from, item) + 1;
            observer.AfterInsert();
        }
        return;
    }

    observer.BeforeInsert(parent, before, static_cast<std::uint32_t>(items.size()));
    list.insert(list.end(), items.begin(), items.end());
    observer.AfterInsert();
    if (inOrder)
        return;

    // Both halves are sorted by now, so one merge is enough; the view hears of the appended rows
    // first and of their new order second.
    observer.BeforeReorder(parent);
    std::inplace_merge(list.begin(), list.begin() + before, list.end(), less);
    observer.AfterReorder(parent);
}

// Gives nothing for an item that is in no list, be it pending or removed.
std::optional<std::uint32_t> CacheTree::FindRow(ItemId item) const {
    const ItemId parent = m_items[item].parent;
    if (parent != kNoItem && (m_items[parent].meta & kHasList) == 0)
        return std::nullopt;
    std::span<const ItemId> list = ChildrenOf(parent);
    // Lists are kept sorted; one that a load has not sorted yet is searched from the start.
    auto at = std::lower_bound(list.begin(), list.end(), item, [this](ItemId a, ItemId b) { return Less(a, b); });
    if (at == list.end() || *at != item)
        at = std::find(list.begin(), list.end(), item);
    if (at == list.end())
        return std::nullopt;
    return static_cast<std::uint32_t>(at - list.begin());
}

// The record and text stay, so other ids keep their meaning and documents that share this item's
// text as their host can still be read. Its children are not marked. Removing twice does nothing.
void CacheTree::RemoveItem(ItemId item) {
    Item& it = m_items[item];
    if ((it.meta & kRemoved) != 0)
        return;
    if (std::optional<std::uint32_t> row = FindRow(item)) {
        std::vector<ItemId>& list = ListOf(it.parent);
        list.erase(list.begin() + *row);
    }
    m_items[item].meta |= kRemoved;
    if (m_root == item)
        m_root = kNoItem;
}

// Row 0 is also the answer for an item in no list; FindRow tells the two apart.
std::uint32_t CacheTree::Row(ItemId item) const {
    return FindRow(item).value_or(0);
}

CacheTree::ItemId CacheTree::ItemAt(ItemId parent, std::uint32_t row) const {
    std::span<const ItemId> list = ChildrenOf(parent);
    return row < list.size() ? list[row] : kNoItem;
}

// The order of the lists without the tie on ids: of two texts that differ only in case, neither
// comes before the other.
bool CacheTree::SortsBefore(std::string_view a, std::string_view b) {
    return CompareFolded(a.data(), a.size(), b.data(), b.size(), 0) < 0;
}

void CacheTree::SortList(std::vector<ItemId>& list) const {
    if (list.size() < 2)
        return;
    // The texts to sort on: the stored texts when all are whole or all are the rest after the
    // same scheme and host (the documents of a site), the whole texts otherwise.
    std::vector<std::string> whole;
    {
        const Item& first = m_items[list[0]];
        const std::uint32_t head = first.meta & kShared ? (first.meta >> kSchemeShift) : 0;
        bool same = true;
        for (ItemId item : list) {
            const Item& it = m_items[item];
            if ((it.meta & kShared) != (first.meta & kShared) ||
                ((it.meta & kShared) != 0 && (it.parent != first.parent || (it.meta >> kSchemeShift) != head))) {
                same = false;
                break;
            }
        }
        if (!same) {
            // These copies must outlive the sort, because the keys below point into them.
            whole.reserve(list.size());
            for (ItemId item : list)
                whole.push_back(Text(item));
        }
    }
    const auto textAt = [&](std::size_t i) -> std::string_view {
        return whole.empty() ? StoredText(m_items[list[i]]) : std::string_view(whole[i]);
    };

    // The documents of a site share a long prefix ("http://host/"). Skip what all texts of the
    // list share, and sort on the next sixteen case-folded bytes as two numbers; only texts equal
    // in those bytes are compared further. Ties go to the item added first, as in a stable sort.
    const std::string_view first = textAt(0);
    std::size_t common = first.size();
    // `common` can only shrink. For "/img/a.gif" and "/img/b.gif" it ends at 5, so the keys begin
    // at "a.gif" and "b.gif".
    for (std::size_t i = 0; i < list.size() && common > 0; ++i) {
        std::string_view text = textAt(i);
        std::size_t n = std::min(common, text.size());
        std::size_t k = 0;
        while (k < n && kFold[static_cast<unsigned char>(text[k])] == kFold[static_cast<unsigned char>(first[k])])
            ++k;
        common = k;
    }

    struct Keyed {
        std::uint64_t high;
        std::uint64_t low;
        const char* text;
        std::uint32_t length;
        ItemId item;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
        const std::string_view text = textAt(i);
        std::uint64_t words[2] = {0, 0};
        for (std::size_t k = 0; k < 16; ++k) {
            std::size_t at = common + k;
            unsigned byte = at < text.size() ? kFold[static_cast<unsigned char>(text[at])] : 0u;
            // The earliest byte ends up highest, so comparing numbers is comparing bytes in order:
            // "ab" begins 0x6162 and sorts before "b", which begins 0x6200.
            words[k / 8] = (words[k / 8] << 8) | byte;
        }
        keyed.push_back({words[0], words[1], text.data(), static_cast<std::uint32_t>(text.size()), list[i]});
    }
    const std::size_t rest = common + 16;
    std::sort(keyed.begin(), keyed.end(), [rest](const Keyed& a, const Keyed& b) {
        if (a.high != b.high)
            return a.high < b.high;
        if (a.low != b.low)
            return a.low < b.low;
        // Equal keys: both texts agree up to `rest` (a text that ended there reads as zero bytes).
        int order = CompareFolded(a.text, a.length, b.text, b.length, rest);
        return order != 0 ? order < 0 : a.item < b.item;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        list[i] = keyed[i].item;
}

void CacheTree::SortItems() {
    m_texts.DropRoom(); // a loaded tree grows little more
    SortList(m_topLevel);
    // Lists are sorted apart from each other: a large tree's on two threads, each taking the
    // next list not taken yet.
    std::atomic<std::size_t> next{0};
    const auto sortLists = [this, &next] {
        for (std::size_t i = next++; i < m_childLists.size(); i = next++) {
            SortList(m_childLists[i]);
            m_childLists[i].shrink_to_fit(); // a loaded tree grows no more: a refresh loads anew
        }
    };
    if (OnTwoThreads(SharedWork::SortLists, m_items.size()) && m_childLists.size() > 1) {
        SecondThread other(sortLists); // without a thread of its own it finds every list taken
        sortLists();
        other.Join();
    } else {
        sortLists();
    }
}

std::size_t CacheTree::MemoryBytes() const {
    // Items count as far as they are used: room reserved ahead is not touched.
    std::size_t bytes = m_items.size() * sizeof(Item) + m_topLevel.capacity() * sizeof(ItemId) +
                        m_childLists.capacity() * sizeof(std::vector<ItemId>) + m_texts.MemoryBytes() +
                        m_listOf.Bytes() + m_longItems.capacity() * sizeof(ItemId);
    for (const auto& list : m_childLists)
        bytes += list.capacity() * sizeof(ItemId);
    for (const auto& text : m_longTexts)
        bytes += sizeof(std::string) + text.capacity();
    for (const auto& scheme : m_schemes)
        bytes += sizeof(std::string) + scheme.capacity();
    return bytes;
}

} // namespace cache
