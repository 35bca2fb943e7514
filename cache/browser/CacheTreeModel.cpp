/*
 * Presents the cache tree to a Qt view, either whole or cut down to what find kept.
 * VisibleChildren and VisibleRow choose between the two, and the index methods go through them, so
 * the rest of the model need not know which is shown. An index carries its item's id, from which
 * its parent is worked out when needed. Changes to the tree come back through the observer
 * methods, which announce them to the view; with a filter on, batches go in unannounced and the
 * owner has to call SetFilter again.
 */
#include "cache/browser/CacheTreeModel.h"

#include "platform/TextEncoding.h"

#include <algorithm>
#include <utility>

namespace cache {
CacheTreeModel::CacheTreeModel(std::array<QIcon, 4> images, QObject* parent)
    : QAbstractItemModel(parent), m_images(std::move(images)) {}

void CacheTreeModel::Clear() {
    beginResetModel();
    m_tree.Clear();
    // An empty result, unlike no result, keeps find on: the view shows nothing until the search is
    // run again.
    if (m_filter)
        m_filter = CacheFindResult{};
    endResetModel();
}

bool CacheTreeModel::ApplyBatch(CacheLoadBatch& batch) {
    if (batch.clearFirst)
        Clear();
    // While find shows its own tree, the items join the whole tree unseen; find is run again
    // when the load ends.
    struct Silent final : CacheTree::ChangeObserver {
        void BeforeInsert(CacheTree::ItemId, std::uint32_t, std::uint32_t) override {}
        void AfterInsert() override {}
        void BeforeReorder(CacheTree::ItemId) override {}
        void AfterReorder(CacheTree::ItemId) override {}
    } silent;
    // The observer methods announce rows of the whole tree, which would be wrong numbers for a
    // view that shows find's lists. The cast gives both branches one type.
    return cache::ApplyBatch(m_tree, batch, m_filter ? static_cast<CacheTree::ChangeObserver&>(silent) : *this);
}

// Ignores an id out of range or already removed. With a filter on, the row announced is the one in
// find's list, and an item find does not show leaves the tree without a word to the view.
void CacheTreeModel::RemoveItem(CacheTree::ItemId item) {
    if (item >= m_tree.ItemCount() || m_tree.IsRemoved(item))
        return;
    const CacheTree::ItemId parentItem = m_tree.Parent(item);
    if (m_filter) {
        std::vector<CacheTree::ItemId>* list = &m_filter->topLevel;
        if (parentItem != CacheTree::kNoItem) {
            auto found = m_filter->children.find(parentItem);
            list = found == m_filter->children.end() ? nullptr : &found->second;
        }
        auto at = list ? std::find(list->begin(), list->end(), item) : std::vector<CacheTree::ItemId>::iterator();
        if (list && at != list->end()) {
            const int row = static_cast<int>(at - list->begin());
            beginRemoveRows(IndexOf(parentItem), row, row);
            at = list->erase(at);
            m_tree.RemoveItem(item);
            // Whatever was kept below it goes with it; the kept parents after it move up a row.
            if (m_filter->children.count(item) != 0)
                m_filter->matches -= ForgetKeptBelow(item);
            else if (m_tree.Kind(item) == CacheItemKind::Document || m_tree.Kind(item) == CacheItemKind::Picture)
                --m_filter->matches;
            m_filter->rows.erase(item);
            // Rows after the gap are one too high. Removing row 1 of four gives the old rows 2 and
            // 3 the numbers 1 and 2; items without a stored row are looked up by VisibleRow.
            for (auto moved = at; moved != list->end(); ++moved) {
                if (auto found = m_filter->rows.find(*moved); found != m_filter->rows.end())
                    found->second = static_cast<std::uint32_t>(moved - list->begin());
            }
            endRemoveRows();
        } else {
            m_tree.RemoveItem(item);
        }
        return;
    }
    const int row = static_cast<int>(m_tree.Row(item));
    beginRemoveRows(IndexOf(parentItem), row, row);
    m_tree.RemoveItem(item);
    endRemoveRows();
}

// Drops find's entries below an item and returns how many matches went with them. A kept child
// with a list of its own counts through that list, one without counts as 1: two documents beside a
// parent of three give 5.
std::size_t CacheTreeModel::ForgetKeptBelow(CacheTree::ItemId item) {
    auto found = m_filter->children.find(item);
    if (found == m_filter->children.end())
        return 0;
    // Moved out first, because erasing the entry destroys its list and the recursion changes the
    // map.
    const std::vector<CacheTree::ItemId> kept = std::move(found->second);
    m_filter->children.erase(found);
    std::size_t documents = 0;
    for (CacheTree::ItemId child : kept) {
        if (m_filter->children.count(child) != 0) {
            documents += ForgetKeptBelow(child);
            m_filter->rows.erase(child);
        } else {
            ++documents; // kept for itself: a document found
        }
    }
    return documents;
}

std::span<const CacheTree::ItemId> CacheTreeModel::VisibleChildren(CacheTree::ItemId parent) const {
    if (!m_filter)
        return m_tree.ChildrenOf(parent);
    if (parent == CacheTree::kNoItem)
        return m_filter->topLevel;
    auto found = m_filter->children.find(parent);
    if (found == m_filter->children.end())
        return {};
    return found->second;
}

// Items without a stored row are searched for in their parent's list, which takes time in
// proportion to its length.
std::optional<std::uint32_t> CacheTreeModel::VisibleRow(CacheTree::ItemId item) const {
    if (!m_filter)
        return m_tree.Row(item);
    if (auto found = m_filter->rows.find(item); found != m_filter->rows.end())
        return found->second;
    std::span<const CacheTree::ItemId> list = VisibleChildren(m_tree.Parent(item));
    auto at = std::find(list.begin(), list.end(), item);
    if (at == list.end())
        return std::nullopt; // find does not show it
    return static_cast<std::uint32_t>(at - list.begin());
}

std::size_t CacheTreeModel::SetFilter(const std::string& text) {
    beginResetModel();
    // An empty text takes the filter off and shows the whole tree again. The reset ends the view's
    // indexes and open rows, so the caller has to restore them.
    m_filterText = text;
    if (text.empty())
        m_filter.reset();
    else
        m_filter = FindInCache(m_tree, text);
    endResetModel();
    return Matches();
}

QModelIndex CacheTreeModel::IndexOf(CacheTree::ItemId item) const {
    if (item == CacheTree::kNoItem || item >= m_tree.ItemCount())
        return {};
    const std::optional<std::uint32_t> row = VisibleRow(item);
    if (!row)
        return {};
    return createIndex(static_cast<int>(*row), 0, static_cast<quintptr>(item));
}

CacheTree::ItemId CacheTreeModel::ItemOf(const QModelIndex& index) const {
    return index.isValid() ? static_cast<CacheTree::ItemId>(index.internalId()) : CacheTree::kNoItem;
}

QString CacheTreeModel::Text(CacheTree::ItemId item) const {
    // Stored text (Windows-1252): plain ASCII, nearly every address, needs no conversion.
    const std::string text = m_tree.Text(item);
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return QString::fromStdString(platform::Utf8FromWindows1252(text));
    }
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QModelIndex CacheTreeModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    std::span<const CacheTree::ItemId> list = VisibleChildren(ItemOf(parent));
    if (static_cast<std::size_t>(row) >= list.size())
        return {};
    return createIndex(row, 0, static_cast<quintptr>(list[static_cast<std::size_t>(row)]));
}

QModelIndex CacheTreeModel::parent(const QModelIndex& child) const {
    if (!child.isValid())
        return {};
    return IndexOf(m_tree.Parent(ItemOf(child)));
}

int CacheTreeModel::rowCount(const QModelIndex& parent) const {
    if (parent.column() > 0)
        return 0;
    return static_cast<int>(VisibleChildren(ItemOf(parent)).size());
}

int CacheTreeModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool CacheTreeModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant CacheTreeModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    const CacheTree::ItemId item = ItemOf(index);
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return Text(item);
    if (role == Qt::DecorationRole) {
        int image = CacheItemImage(m_tree.Kind(item));
        if (image < 0)
            return {};
        // Two image numbers share one icon, which holds the normal and the selected picture: image
        // 4 gives icon 2. A negative number means no picture.
        return m_images[static_cast<std::size_t>(image / 2)];
    }
    return {};
}

void CacheTreeModel::BeforeInsert(CacheTree::ItemId parent, std::uint32_t row, std::uint32_t count) {
    // Qt wants the last row, not the count: 3 items at row 5 are rows 5 to 7. The count must be at
    // least 1.
    beginInsertRows(IndexOf(parent), static_cast<int>(row), static_cast<int>(row + count - 1));
}

void CacheTreeModel::AfterInsert() {
    endInsertRows();
}

// Collects the view's indexes directly below the parent while their rows are still the old ones.
// Deeper indexes need no change, since their rows count within their own parents.
void CacheTreeModel::BeforeReorder(CacheTree::ItemId parent) {
    m_reordering.clear();
    bool held = parent == CacheTree::kNoItem;
    for (const QModelIndex& index : persistentIndexList()) {
        if (!index.isValid())
            continue;
        const CacheTree::ItemId item = ItemOf(index);
        if (m_tree.Parent(item) == parent)
            m_reordering.push_back(index);
        held = held || item == parent;
    }
    // A view keeps rows of a list only below an index it holds (an open site, the current one):
    // the documents of a closed site move unseen, and the whole view is not laid out again for
    // them, which at ten million documents would stall the window batch after batch.
    m_reorderUnseen = !held && m_reordering.isEmpty();
    if (!m_reorderUnseen)
        emit layoutAboutToBeChanged({QPersistentModelIndex(IndexOf(parent))}, QAbstractItemModel::VerticalSortHint);
}

void CacheTreeModel::AfterReorder(CacheTree::ItemId parent) {
    if (m_reorderUnseen)
        return;
    QModelIndexList moved;
    moved.reserve(m_reordering.size());
    for (const QModelIndex& index : m_reordering) {
        CacheTree::ItemId item = ItemOf(index);
        // The id stays and only the row is new: an item moved from row 7 to row 2 keeps its
        // identity, so selection and open sites follow it. The tree's own row is right here,
        // because reorders are reported to the model only without a filter.
        moved.push_back(createIndex(static_cast<int>(m_tree.Row(item)), index.column(), static_cast<quintptr>(item)));
    }
    changePersistentIndexList(m_reordering, moved);
    m_reordering.clear();
    emit layoutChanged({QPersistentModelIndex(IndexOf(parent))}, QAbstractItemModel::VerticalSortHint);
}

} // namespace cache
