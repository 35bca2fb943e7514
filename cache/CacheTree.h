#pragma once
// The site tree the index load builds, free of any window toolkit: the root item "Cache Root",
// one item per site below it, the documents below their sites, and top-level items for lines
// without "//" and for load errors. A tree view shows it as it stands; `norvo cache list`
// prints it.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cache {

enum class CacheItemKind : std::uint8_t { Root, Site, Document, Picture, LoadError };

/// The item's index in the browser's image list (the selected image is the next one), or -1
/// for items that get no image.
int CacheItemImage(CacheItemKind kind);

class CacheTree {
public:
    using ItemId = std::uint32_t;
    static constexpr ItemId kNoItem = 0xFFFFFFFFu;

    CacheTree() = default;
    CacheTree(const CacheTree&) = delete;
    CacheTree& operator=(const CacheTree&) = delete;
    CacheTree(CacheTree&&) = default;
    CacheTree& operator=(CacheTree&&) = default;

    /// Deletes every item.
    void Clear();

    /// Adds an item with a copy of `text` as the last child of `parent` (kNoItem: top level).
    /// Children take their view order in SortItems.
    ItemId AddItem(std::string_view text, CacheItemKind kind, ItemId parent);

    /// Puts every list of children into the order the tree view sorts them: case-insensitive
    /// (ASCII), items with equal texts in the order they were added.
    void SortItems();

    /// True when `a` sorts before `b` in the tree.
    static bool SortsBefore(std::string_view a, std::string_view b);

    std::span<const ItemId> TopLevel() const { return m_topLevel; }
    std::span<const ItemId> Children(ItemId item) const;
    std::string_view Text(ItemId item) const { return {m_items[item].text, m_items[item].length}; }
    CacheItemKind Kind(ItemId item) const { return m_items[item].kind; }
    ItemId Parent(ItemId item) const { return m_items[item].parent; }
    std::size_t ItemCount() const { return m_items.size(); }

    /// The "Cache Root" item, or the item that carries a load error; kNoItem before a load.
    ItemId RootItem() const { return m_root; }
    void SetRootItem(ItemId item) { m_root = item; }

    /// Bytes the tree holds on the heap.
    std::size_t MemoryBytes() const;

    /// The tree as `norvo cache list` prints it: one item a line, two blanks of indent per level.
    /// `shown`, when given, makes each item's text fit to print.
    std::string Format(std::string (*shown)(std::string_view) = nullptr) const;

private:
    // 24 bytes an item: a million documents fit in a few dozen megabytes.
    struct Item {
        const char* text;
        std::uint32_t length;
        ItemId parent;
        std::uint32_t children; // index into m_childLists, kNoItem while the item has none
        CacheItemKind kind;
    };

    std::string_view StoreText(std::string_view text);
    void SortList(std::vector<ItemId>& list) const;

    std::vector<Item> m_items;
    std::vector<ItemId> m_topLevel;
    std::vector<std::vector<ItemId>> m_childLists;
    // Texts live in large blocks that never move, so an item keeps a plain pointer.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockFree = 0;
    char* m_blockNext = nullptr;
    std::size_t m_blockBytes = 0;
    std::size_t m_lastBlockSize = 0;
    ItemId m_root = kNoItem;
};

} // namespace cache
