#pragma once
// The site tree the index load builds, free of any window toolkit: the root item "Cache Root",
// one item per site below it, the documents below their sites, and top-level items for lines
// without "//" and for load errors. A tree view shows it as it stands; `norvo cache list`
// prints it (CacheTreePrinter.h).

#include "cache/CacheChildIndex.h"
#include "cache/CacheTextArena.h"
#include "platform/LargeMemory.h"

#include <cstddef>
#include <cstdint>
#include <optional>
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

    /// Room for texts to come, made now so that another thread may touch its pages while this
    /// one adds items (a fresh page costs a fault on first touch). Empty when no room is to be
    /// made. The tree does not use it until ReturnRoom.
    std::span<char> LendRoom();
    void ReturnRoom() { m_texts.ReturnRoom(); }

    /// Adds an item with a copy of `text` as the last child of `parent` (kNoItem: top level).
    /// Children take their view order in SortItems.
    ItemId AddItem(std::string_view text, CacheItemKind kind, ItemId parent);

    /// Puts every list of children into the order the tree view sorts them: case-insensitive
    /// (ASCII), items with equal texts in the order they were added.
    void SortItems();

    /// Adds an item that its parent's list does not hold yet (InsertChildren puts it there), so
    /// that a view of the tree does not see it before it is told.
    ItemId AddPendingItem(std::string_view text, CacheItemKind kind, ItemId parent);

    /// What a view of the tree is told while InsertChildren changes a list of children.
    class ChangeObserver {
    public:
        virtual ~ChangeObserver() = default;
        /// `count` items are about to be inserted into `parent`'s list at `row`.
        virtual void BeforeInsert(ItemId parent, std::uint32_t row, std::uint32_t count) = 0;
        virtual void AfterInsert() = 0;
        /// `parent`'s list is about to be put into its sorted order, and has been.
        virtual void BeforeReorder(ItemId parent) = 0;
        virtual void AfterReorder(ItemId parent) = 0;
    };

    /// Puts pending items of `parent` (in any order; `items` is sorted in place) into its list
    /// at their sorted places, each step told to `observer`: a few items one by one where they
    /// belong, many appended first and then the list merged into order.
    void InsertChildren(ItemId parent, std::vector<ItemId>& items, ChangeObserver& observer);

    /// Takes an item (and with it its children) out of its parent's list. Its storage stays until
    /// the tree is cleared; the item counts as removed.
    void RemoveItem(ItemId item);
    bool IsRemoved(ItemId item) const { return (m_items[item].meta & kRemoved) != 0; }

    /// The item's row within its parent's list (the top level for top-level items). Found in the
    /// sorted list; an item not in its parent's list yet gives 0.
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
    std::span<const ItemId> Children(ItemId item) const {
        if ((m_items[item].meta & kHasList) == 0)
            return {};
        return m_childLists[m_listOf.Find(item)];
    }
    /// The item's text.
    std::string Text(ItemId item) const {
        std::string text;
        AppendText(item, text);
        return text;
    }
    /// Appends the item's text to `out`.
    void AppendText(ItemId item, std::string& out) const;

    /// An item's text in up to three parts, in this order: the document's text before its host
    /// ("http://"), the host (its site's text) and the rest. Most documents keep only the rest;
    /// other items have their whole text in `rest`.
    struct TextParts {
        std::string_view scheme;
        std::string_view host;
        std::string_view rest;
        std::size_t Size() const { return scheme.size() + host.size() + rest.size(); }
    };
    TextParts Parts(ItemId item) const;

    CacheItemKind Kind(ItemId item) const { return static_cast<CacheItemKind>((m_items[item].meta >> kKindShift) & 7u); }
    ItemId Parent(ItemId item) const { return m_items[item].parent; }
    std::size_t ItemCount() const { return m_items.size(); }

    /// The "Cache Root" item, or the item that carries a load error; kNoItem before a load.
    ItemId RootItem() const { return m_root; }
    void SetRootItem(ItemId item) { m_root = item; }

    /// The stored texts as find scans them: run `i` holds the stored texts (the `rest` of Parts)
    /// of the items from `firstItem` on, back to back in id order. An item whose stored text is
    /// empty or kept apart (ItemsWithTextApart) has no place in a run.
    struct TextRun {
        std::string_view bytes;
        ItemId firstItem;
    };
    std::size_t TextRunCount() const { return m_texts.RunCount(); }
    TextRun TextRunAt(std::size_t run) const;
    /// Where the item's stored text ends in its run, or 0 when it has no place in a run (empty
    /// or kept apart). Items are stored in id order, so a run's texts end in rising order.
    std::uint32_t StoredEnd(ItemId item) const {
        const Item& it = m_items[item];
        const std::uint32_t length = it.meta & kLengthMask;
        if ((it.meta & kLong) != 0 || length == 0)
            return 0;
        return CacheTextArena::EndInRun(it.text, length);
    }
    /// Items whose stored text is kept apart from the runs (a text of more than 64 KiB).
    std::span<const ItemId> ItemsWithTextApart() const { return m_longItems; }
    /// Every list of children, in no particular order (a list's parent is its items' parent).
    std::size_t ListCount() const { return m_childLists.size(); }
    std::span<const ItemId> ListAt(std::size_t list) const { return m_childLists[list]; }
    /// The texts a document may keep once for the whole tree: what precedes its host.
    std::span<const std::string> Schemes() const { return m_schemes; }
    /// The scheme a document that keeps only the rest of its text shares, or -1 for an item that
    /// keeps its whole text.
    int SharedScheme(ItemId item) const {
        const std::uint32_t meta = m_items[item].meta;
        return (meta & kShared) != 0 ? static_cast<int>(meta >> kSchemeShift) : -1;
    }

    /// Bytes the tree holds on the heap.
    std::size_t MemoryBytes() const;

private:
    // 12 bytes an item, texts apart: ten million documents fit in a few hundred megabytes. A
    // document below its site keeps only the text after the host: the host is the site's text
    // and the scheme one of a few the tree holds once.
    struct Item {
        std::uint32_t text; // an offset into the arena, or an index into m_longTexts
        ItemId parent;
        std::uint32_t meta; // length, kind and flags, as below
    };
    static_assert(sizeof(Item) == 12, "12 bytes an item");
    static constexpr std::uint32_t kLengthMask = 0xFFFFu;
    static constexpr std::uint32_t kKindShift = 16;
    static constexpr std::uint32_t kRemoved = 1u << 19;
    static constexpr std::uint32_t kShared = 1u << 20;   // text = scheme + parent's text + rest
    static constexpr std::uint32_t kLong = 1u << 21;     // text in m_longTexts
    static constexpr std::uint32_t kHasList = 1u << 22;  // the item has a list of children
    static constexpr std::uint32_t kSchemeShift = 23;    // 9 bits: index into m_schemes
    static constexpr std::size_t kMostSchemes = 512;
    // The layout of `meta`: 16 bits of length, 3 of kind, 4 flags and 9 of scheme, all 32 used.
    static_assert(kLengthMask == (1u << 16) - 1 && kKindShift == 16);
    static_assert(static_cast<std::uint32_t>(CacheItemKind::LoadError) < (1u << 3), "a kind fits in 3 bits");
    static_assert(kRemoved == 1u << (kKindShift + 3) && kShared == kRemoved << 1 && kLong == kShared << 1 &&
                  kHasList == kLong << 1);
    static_assert(kSchemeShift == 23 && kHasList == 1u << (kSchemeShift - 1));
    static_assert(kMostSchemes == std::size_t{1} << (32 - kSchemeShift), "a scheme's index fits in 9 bits");

    std::string_view StoredText(const Item& item) const;
    std::uint32_t StoreText(std::string_view text, std::uint32_t& meta, ItemId item);
    int CompareItems(ItemId a, ItemId b) const;
    bool Less(ItemId a, ItemId b) const;
    void SortList(std::vector<ItemId>& list) const;
    ItemId NewItem(std::string_view text, CacheItemKind kind, ItemId parent);
    std::vector<ItemId>& ListOf(ItemId parent);
    std::optional<std::uint32_t> FindRow(ItemId item) const;

    std::vector<Item, platform::LargeAllocator<Item>> m_items;
    std::vector<ItemId> m_topLevel;
    std::vector<std::vector<ItemId>> m_childLists;
    CacheChildIndex m_listOf;
    ItemId m_lastListParent = kNoItem; // the parent a load added to last, and its list
    std::uint32_t m_lastList = 0;
    CacheTextArena m_texts;
    std::vector<std::string> m_longTexts;
    std::vector<ItemId> m_longItems;       // the item of each long text
    std::vector<std::string> m_schemes;
    std::uint32_t m_lastScheme = 0;
    ItemId m_root = kNoItem;
};

} // namespace cache
