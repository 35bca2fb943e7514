#include "cache/CacheTree.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "platform/Text.h"

namespace cache {
namespace {

// Blocks grow from small (a tree of a few items) to large (a million documents).
constexpr std::size_t kFirstBlockSize = std::size_t{4} << 10;
constexpr std::size_t kLargestBlockSize = std::size_t{1} << 20;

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

void CacheTree::Clear() { *this = CacheTree(); }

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
    // Addresses below one site share a long prefix: skip equal bytes before folding case.
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (a[i] == b[i])
            continue;
        auto x = static_cast<unsigned char>(platform::ToLowerAscii(a[i]));
        auto y = static_cast<unsigned char>(platform::ToLowerAscii(b[i]));
        if (x != y)
            return x < y;
    }
    return a.size() < b.size();
}

void CacheTree::SortList(std::vector<ItemId>& list) const {
    std::stable_sort(list.begin(), list.end(),
                     [this](ItemId a, ItemId b) { return SortsBefore(Text(a), Text(b)); });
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

std::string CacheTree::Format() const {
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
        out += Text(item);
        out += '\n';
        if (auto children = Children(item); !children.empty())
            stack.push_back({children, 0});
    }
    return out;
}

} // namespace cache
