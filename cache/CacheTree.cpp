#include "cache/CacheTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

namespace cache {
namespace {

// Blocks grow from small (a tree of a few items) to large (a million documents).
constexpr std::size_t kFirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t kLargestBlockSize = std::size_t{1} << 20;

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
    for (std::size_t i = from; i < n; ++i) {
        unsigned x = kFold[static_cast<unsigned char>(a[i])];
        unsigned y = kFold[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    return aLength == bLength ? 0 : (aLength < bLength ? -1 : 1);
}

} // namespace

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

void CacheTree::Clear() {
    *this = CacheTree();
}

void CacheTree::Reserve(std::size_t count) {
    try {
        m_items.reserve(count);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
}

std::string_view CacheTree::StoreText(std::string_view text) {
    if (text.empty())
        return {};
    if (text.size() > m_blockFree) {
        std::size_t blockSize =
            m_lastBlockSize == 0 ? kFirstBlockSize : std::min(m_lastBlockSize * 2, kLargestBlockSize);
        // A text longer than a quarter block gets a block of its own; the current block stays in use.
        if (text.size() > blockSize / 4) {
            m_blocks.push_back(std::make_unique_for_overwrite<char[]>(text.size()));
            m_blockBytes += text.size();
            std::memcpy(m_blocks.back().get(), text.data(), text.size());
            return {m_blocks.back().get(), text.size()};
        }
        m_blocks.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
        m_lastBlockSize = blockSize;
        m_blockBytes += blockSize;
        m_blockNext = m_blocks.back().get();
        m_blockFree = blockSize;
    }
    char* at = m_blockNext;
    std::memcpy(at, text.data(), text.size());
    m_blockNext += text.size();
    m_blockFree -= text.size();
    return {at, text.size()};
}

CacheTree::ItemId CacheTree::NewItem(const char* text, std::uint32_t length, CacheItemKind kind, ItemId parent) {
    auto id = static_cast<ItemId>(m_items.size());
    Item item{};
    item.text = text;
    item.length = length & kMaxTextLength;
    item.kind = static_cast<std::uint32_t>(kind) & 7u;
    item.removed = 0;
    item.parent = parent;
    item.children = kNoItem;
    item.row = 0;
    m_items.push_back(item);
    return id;
}

std::vector<CacheTree::ItemId>& CacheTree::ListOf(ItemId parent) {
    if (parent == kNoItem)
        return m_topLevel;
    Item& p = m_items[parent];
    if (p.children == kNoItem) {
        p.children = static_cast<std::uint32_t>(m_childLists.size());
        m_childLists.emplace_back();
        m_staleFrom.push_back(kRowsValid);
    }
    return m_childLists[p.children];
}

std::uint32_t& CacheTree::StaleFrom(ItemId parent) {
    return parent == kNoItem ? m_topStaleFrom : m_staleFrom[m_items[parent].children];
}

void CacheTree::MarkStale(ItemId parent, std::uint32_t row) {
    std::uint32_t& from = StaleFrom(parent);
    from = std::min(from, row);
}

CacheTree::ItemId CacheTree::AddItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    ItemId id = AddPendingItem(text, kind, parent);
    std::vector<ItemId>& list = ListOf(parent);
    m_items[id].row = static_cast<std::uint32_t>(list.size());
    list.push_back(id);
    return id;
}

CacheTree::ItemId CacheTree::AddPendingItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    // Texts beyond 256 MiB cannot occur in an index line a person could use; they are cut.
    if (text.size() > kMaxTextLength)
        text = text.substr(0, kMaxTextLength);
    std::string_view stored = StoreText(text);
    return NewItem(stored.data(), static_cast<std::uint32_t>(stored.size()), kind, parent);
}

CacheTree::ItemId CacheTree::AddPendingItemInPlace(const char* text, std::uint32_t length, CacheItemKind kind,
                                                   ItemId parent) {
    return NewItem(text, std::min(length, kMaxTextLength), kind, parent);
}

void CacheTree::AdoptTextBlock(std::unique_ptr<char[]> block, std::size_t size) {
    // The block goes before the current one, which stays the one that new texts are copied into.
    m_blocks.insert(m_blocks.empty() ? m_blocks.end() : m_blocks.end() - 1, std::move(block));
    m_blockBytes += size;
}

void CacheTree::InsertChildren(ItemId parent, std::vector<ItemId>& items, ChangeObserver& observer) {
    if (items.empty())
        return;
    SortList(items);
    std::vector<ItemId>& list = ListOf(parent);
    const auto before = static_cast<std::uint32_t>(list.size());
    const auto less = [this](ItemId a, ItemId b) {
        const Item& x = m_items[a];
        const Item& y = m_items[b];
        int order = CompareFolded(x.text, x.length, y.text, y.length, 0);
        return order != 0 ? order < 0 : a < b;
    };
    const bool inOrder = before == 0 || less(list.back(), items.front());

    observer.BeforeAppend(parent, before, static_cast<std::uint32_t>(items.size()));
    list.insert(list.end(), items.begin(), items.end());
    for (std::uint32_t row = before; row < list.size(); ++row)
        m_items[list[row]].row = row;
    observer.AfterAppend();
    if (inOrder)
        return;

    observer.BeforeReorder(parent);
    std::inplace_merge(list.begin(), list.begin() + before, list.end(), less);
    MarkStale(parent, 0);
    observer.AfterReorder(parent);
}

void CacheTree::RemoveItem(ItemId item) {
    Item& it = m_items[item];
    if (it.removed)
        return;
    std::uint32_t row = Row(item);
    std::vector<ItemId>& list = ListOf(it.parent);
    list.erase(list.begin() + row);
    it.removed = 1;
    MarkStale(it.parent, row);
    if (m_root == item)
        m_root = kNoItem;
}

std::uint32_t CacheTree::Row(ItemId item) const {
    const Item& it = m_items[item];
    const ItemId parent = it.parent;
    if (parent != kNoItem && m_items[parent].children == kNoItem)
        return 0; // a pending item of a parent without a list yet
    std::uint32_t& from = parent == kNoItem ? m_topStaleFrom : m_staleFrom[m_items[parent].children];
    if (from != kRowsValid) {
        std::span<const ItemId> list = ChildrenOf(parent);
        for (std::uint32_t row = from; row < list.size(); ++row)
            m_items[list[row]].row = row;
        from = kRowsValid;
    }
    return it.row;
}

CacheTree::ItemId CacheTree::ItemAt(ItemId parent, std::uint32_t row) const {
    std::span<const ItemId> list = ChildrenOf(parent);
    return row < list.size() ? list[row] : kNoItem;
}

std::span<const CacheTree::ItemId> CacheTree::Children(ItemId item) const {
    std::uint32_t list = m_items[item].children;
    if (list == kNoItem)
        return {};
    return m_childLists[list];
}

bool CacheTree::SortsBefore(std::string_view a, std::string_view b) {
    return CompareFolded(a.data(), a.size(), b.data(), b.size(), 0) < 0;
}

void CacheTree::SortList(std::vector<ItemId>& list) const {
    if (list.size() < 2)
        return;
    // The documents of a site share a long prefix ("http://host/"). Skip what all texts of the
    // list share, and sort on the next sixteen case-folded bytes as two numbers; only texts equal
    // in those bytes are compared further. Ties go to the item added first, as in a stable sort.
    const std::string_view first = Text(list[0]);
    std::size_t common = first.size();
    for (ItemId item : list) {
        std::string_view text = Text(item);
        std::size_t n = std::min(common, text.size());
        std::size_t i = 0;
        while (i < n && kFold[static_cast<unsigned char>(text[i])] == kFold[static_cast<unsigned char>(first[i])])
            ++i;
        common = i;
        if (common == 0)
            break;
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
    for (ItemId item : list) {
        const Item& it = m_items[item];
        std::uint64_t words[2] = {0, 0};
        for (std::size_t i = 0; i < 16; ++i) {
            std::size_t at = common + i;
            unsigned byte = at < it.length ? kFold[static_cast<unsigned char>(it.text[at])] : 0u;
            words[i / 8] = (words[i / 8] << 8) | byte;
        }
        keyed.push_back({words[0], words[1], it.text, it.length, item});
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
    SortList(m_topLevel);
    m_topStaleFrom = 0;
    for (auto& list : m_childLists)
        SortList(list);
    std::fill(m_staleFrom.begin(), m_staleFrom.end(), 0u);
}

std::size_t CacheTree::MemoryBytes() const {
    // Items count as far as they are used: room reserved ahead is not touched.
    std::size_t bytes = m_items.size() * sizeof(Item) + m_topLevel.capacity() * sizeof(ItemId) +
                        m_childLists.capacity() * sizeof(std::vector<ItemId>) +
                        m_blocks.capacity() * sizeof(std::unique_ptr<char[]>) +
                        m_staleFrom.capacity() * sizeof(std::uint32_t) + m_blockBytes;
    for (const auto& list : m_childLists)
        bytes += list.capacity() * sizeof(ItemId);
    return bytes;
}

std::string CacheTree::Format(std::string (*shown)(std::string_view)) const {
    std::string out;
    struct Level {
        std::span<const ItemId> items;
        std::size_t next;
    };
    std::vector<Level> stack{{TopLevel(), 0}};
    while (!stack.empty()) {
        Level& level = stack.back();
        if (level.next == level.items.size()) {
            stack.pop_back();
            continue;
        }
        ItemId item = level.items[level.next++];
        out.append(2 * (stack.size() - 1), ' ');
        if (shown)
            out += shown(Text(item));
        else
            out += Text(item);
        out += '\n';
        if (auto children = Children(item); !children.empty())
            stack.push_back({children, 0});
    }
    return out;
}

} // namespace cache
