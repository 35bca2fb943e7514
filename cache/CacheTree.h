#pragma once
// The site tree the index load builds, free of any window toolkit: the root item "Cache Root",
// one item per site below it, the documents below their sites, and top-level items for lines
// without "//" and for load errors. A tree view shows it as it stands; `norvo cache list`
// prints it.

#include <algorithm>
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
    /// Makes room for `count` items (untouched memory until they are added).
    /// Room that cannot be had is simply not made.
    void Reserve(std::size_t count);

    /// Adds an item with a copy of `text` as the last child of `parent` (kNoItem: top level).
    /// Children take their view order in SortItems.
    ItemId AddItem(std::string_view text, CacheItemKind kind, ItemId parent);

    /// Puts every list of children into the order the tree view sorts them: case-insensitive
    /// (ASCII), items with equal texts in the order they were added.
    void SortItems();

    /// Adds an item that its parent's list does not hold yet (InsertChildren puts it there), so
    /// that a view of the tree does not see it before it is told.
    ItemId AddPendingItem(std::string_view text, CacheItemKind kind, ItemId parent);
    /// The same for a text already held in a block given to AdoptTextBlock: nothing is copied.
    ItemId AddPendingItemInPlace(const char* text, std::uint32_t length, CacheItemKind kind, ItemId parent);
    /// Takes over a block of texts that items added in place point into.
    void AdoptTextBlock(std::unique_ptr<char[]> block, std::size_t size);

    /// What a view of the tree is told while InsertChildren changes a list of children.
    class ChangeObserver {
    public:
        virtual ~ChangeObserver() = default;
        /// `count` items are about to be appended to `parent`'s list at `row`.
        virtual void BeforeAppend(ItemId parent, std::uint32_t row, std::uint32_t count) = 0;
        virtual void AfterAppend() = 0;
        /// `parent`'s list is about to be put into its sorted order, and has been.
        virtual void BeforeReorder(ItemId parent) = 0;
        virtual void AfterReorder(ItemId parent) = 0;
    };

    /// Puts pending items of `parent` (in any order; `items` is sorted in place) into its list
    /// at their sorted places: appended first, then the list merged into order, each step told
    /// to `observer`.
    void InsertChildren(ItemId parent, std::vector<ItemId>& items, ChangeObserver& observer);

    /// Takes an item (and with it its children) out of its parent's list. Its storage stays until
    /// the tree is cleared; the item counts as removed.
    void RemoveItem(ItemId item);
    bool IsRemoved(ItemId item) const { return m_items[item].removed != 0; }

    /// The item's row within its parent's list (the top level for top-level items); rows are
    /// brought up to date on demand after a list changed.
    std::uint32_t Row(ItemId item) const;
    /// The item in `parent`'s list (kNoItem: the top level) at `row`.
    ItemId ItemAt(ItemId parent, std::uint32_t row) const;
    /// The list of `parent`'s children (kNoItem: the top level).
    std::span<const ItemId> ChildrenOf(ItemId parent) const {
        return parent == kNoItem ? std::span<const ItemId>(m_topLevel) : Children(parent);
    }

    /// True when `a` sorts before `b` in the tree.
    static bool SortsBefore(std::string_view a, std::string_view b);

    std::span<const ItemId> TopLevel() const { return m_topLevel; }
    std::span<const ItemId> Children(ItemId item) const;
    std::string_view Text(ItemId item) const { return {m_items[item].text, m_items[item].length}; }
    CacheItemKind Kind(ItemId item) const { return static_cast<CacheItemKind>(m_items[item].kind); }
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
        std::uint32_t length : 28;
        std::uint32_t kind : 3;
        std::uint32_t removed : 1;
        ItemId parent;
        std::uint32_t children;    // index into m_childLists, kNoItem while the item has none
        mutable std::uint32_t row; // valid up to the list's first stale row
    };
    static constexpr std::uint32_t kMaxTextLength = (1u << 28) - 1;
    static constexpr std::uint32_t kRowsValid = 0xFFFFFFFFu;

    std::string_view StoreText(std::string_view text);
    void SortList(std::vector<ItemId>& list) const;
    ItemId NewItem(const char* text, std::uint32_t length, CacheItemKind kind, ItemId parent);
    std::vector<ItemId>& ListOf(ItemId parent);
    std::uint32_t& StaleFrom(ItemId parent);
    void MarkStale(ItemId parent, std::uint32_t row);

    std::vector<Item> m_items;
    std::vector<ItemId> m_topLevel;
    std::vector<std::vector<ItemId>> m_childLists;
    // Per list, the first row whose stored row may be out of date (kRowsValid: none).
    mutable std::vector<std::uint32_t> m_staleFrom;
    mutable std::uint32_t m_topStaleFrom = kRowsValid;
    // Texts live in large blocks that never move, so an item keeps a plain pointer.
    std::vector<std::unique_ptr<char[]>> m_blocks;
    std::size_t m_blockFree = 0;
    char* m_blockNext = nullptr;
    std::size_t m_blockBytes = 0;
    std::size_t m_lastBlockSize = 0;
    ItemId m_root = kNoItem;
};

} // namespace cache
