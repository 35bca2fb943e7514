#pragma once
// The site tree as a Qt item model over a CacheTree that lives on the window's thread. Batches
// of a load are added as they arrive (appended, then put into their sorted places); Remove takes
// an item out; find shows only the documents that contain a text, with their sites.

#include "cache/CacheFind.h"
#include "cache/CacheProgressSink.h"
#include "cache/CacheTree.h"

#include <QtCore/QAbstractItemModel>
#include <QtGui/QIcon>
#include <array>
#include <optional>
#include <string>
#include <unordered_map>

namespace cache {

class CacheTreeModel final : public QAbstractItemModel, private CacheTree::ChangeObserver {
    Q_OBJECT

public:
    /// `images`: the root, site, document and picture images (each with its selected form).
    CacheTreeModel(std::array<QIcon, 4> images, QObject* parent = nullptr);

    const CacheTree& Tree() const { return m_tree; }
    /// Empties the tree.
    void Clear();
    /// Adds a batch of a load; takes its text blocks. A batch that does not follow on from the
    /// items held is ignored (false).
    bool ApplyBatch(CacheLoadBatch& batch);
    /// Takes the item (and its children) out of the tree and the view.
    void RemoveItem(CacheTree::ItemId item);

    /// The item's index; invalid for no item and for one that find does not show.
    QModelIndex IndexOf(CacheTree::ItemId item) const;
    CacheTree::ItemId ItemOf(const QModelIndex& index) const;
    QString Text(CacheTree::ItemId item) const;

    /// Shows only the documents whose address contains `text` (letter case ignored), with their
    /// sites and the root item; an empty text shows the whole tree. Returns the number found.
    std::size_t SetFilter(const std::string& text);
    bool Filtering() const { return m_filter.has_value(); }
    std::size_t Matches() const { return m_filter ? m_filter->matches : 0; }
    const std::string& FilterText() const { return m_filterText; }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;

private:
    void BeforeInsert(CacheTree::ItemId parent, std::uint32_t row, std::uint32_t count) override;
    void AfterInsert() override;
    void BeforeReorder(CacheTree::ItemId parent) override;
    void AfterReorder(CacheTree::ItemId parent) override;

    std::span<const CacheTree::ItemId> VisibleChildren(CacheTree::ItemId parent) const;
    /// The item's row among the children shown; none for an item that find does not show.
    std::optional<std::uint32_t> VisibleRow(CacheTree::ItemId item) const;
    /// Drops the kept lists below a kept item that is taken out; returns the documents found there.
    std::size_t ForgetKeptBelow(CacheTree::ItemId item);

    CacheTree m_tree;
    std::array<QIcon, 4> m_images;
    std::optional<CacheFindResult> m_filter;
    std::string m_filterText;
    QModelIndexList m_reordering;
    bool m_reorderUnseen = false; // the list being put into order is not held by any view
};

} // namespace cache
