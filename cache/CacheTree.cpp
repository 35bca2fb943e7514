#include "cache/CacheTree.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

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

std::string_view CacheTree::StoreText(std::string_view text) {
    if (text.empty())
        return {};
    if (text.size() > m_blockFree) {
        std::size_t blockSize =
            m_lastBlockSize == 0 ? kFirstBlockSize : std::min(m_lastBlockSize * 2, kLargestBlockSize);
        // A text longer than a quarter block gets a block of its own; the current block stays in use.
        if (text.size() > blockSize / 4) {
            m_blocks.push_back(std::make_unique<char[]>(text.size()));
            m_blockBytes += text.size();
            std::memcpy(m_blocks.back().get(), text.data(), text.size());
            return {m_blocks.back().get(), text.size()};
        }
        m_blocks.push_back(std::make_unique<char[]>(blockSize));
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

CacheTree::ItemId CacheTree::AddItem(std::string_view text, CacheItemKind kind, ItemId parent) {
    // Texts beyond 4 GiB cannot occur in an index line a person could use; they are cut.
    if (text.size() > std::numeric_limits<std::uint32_t>::max())
        text = text.substr(0, std::numeric_limits<std::uint32_t>::max());
    std::string_view stored = StoreText(text);
    auto id = static_cast<ItemId>(m_items.size());
    m_items.push_back({stored.data(), static_cast<std::uint32_t>(stored.size()), parent, kNoItem, kind});
    if (parent == kNoItem) {
        m_topLevel.push_back(id);
    } else {
        Item& p = m_items[parent];
        if (p.children == kNoItem) {
            p.children = static_cast<std::uint32_t>(m_childLists.size());
            m_childLists.emplace_back();
        }
        m_childLists[p.children].push_back(id);
    }
    return id;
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
    for (auto& list : m_childLists)
        SortList(list);
}

std::size_t CacheTree::MemoryBytes() const {
    std::size_t bytes = m_items.capacity() * sizeof(Item) + m_topLevel.capacity() * sizeof(ItemId) +
                        m_childLists.capacity() * sizeof(std::vector<ItemId>) +
                        m_blocks.capacity() * sizeof(std::unique_ptr<char[]>) + m_blockBytes;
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
