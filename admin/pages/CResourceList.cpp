/*
 * Keeps a three-column tree widget in step with the sorted rows of a store::ResourceList that it
 * points to but does not own. Changes go to that list first; ShowRows then throws the widget's
 * items away and builds them again, so a row number means the same in both. PrepareList must run
 * once, after SetList, before the icons and columns exist. RowAt goes the other way and turns a
 * shown item back into stored text and numbers.
 */
#include "admin/pages/CResourceList.h"

#include "admin/Artwork.h"
#include "admin/DataExchange.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>

namespace admin {

CResourceList::CResourceList(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setIconSize(QSize(16, 16));
    setAllColumnsShowFocus(true);
    header()->setSectionsClickable(false);
    header()->setStretchLastSection(false);
    // Room for the three columns as PrepareList sizes them, so that the sheet is built wide enough.
    int w = fontMetrics().horizontalAdvance(QStringLiteral("From Port"));
    // PrepareList's widths add up to (w + 15) + (2w + 5) + (w + 15) = 4w + 35; the frame and a
    // vertical scroll bar come on top. A change to the widths there needs the same change here.
    setMinimumWidth(4 * w + 35 + 2 * frameWidth() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) +
                    2);
}

void CResourceList::PrepareList() {
    if (m_prepared)
        return;
    m_prepared = true;
    // The icons must be loaded before ShowRows below, which looks them up by index.
    m_icons = ProtocolIcons();
    setHeaderLabels({QStringLiteral("From Port"), QStringLiteral("To Server"), QStringLiteral("To Port")});
    for (int c = 0; c < 3; ++c)
        headerItem()->setTextAlignment(c, Qt::AlignLeft | Qt::AlignVCenter);
    int w = fontMetrics().horizontalAdvance(QStringLiteral("From Port"));
    setColumnWidth(0, w + 15);
    setColumnWidth(1, 2 * w + 5);
    setColumnWidth(2, w + 15);
    m_list->PrepareList();
    ShowRows();
}

void CResourceList::RecordsToList() {
    m_list->RecordsToList();
    ShowRows();
}

void CResourceList::ListToRecords() {
    m_list->ListToRecords();
}

int CResourceList::AddResource(std::string_view fromText, std::string_view hostText, std::string_view toText,
                               std::int32_t kind, std::int32_t timeoutSeconds) {
    int added = m_list->AddResource(fromText, hostText, toText, kind, timeoutSeconds);
    if (added)
        ShowRows();
    return added;
}

void CResourceList::DeleteRow(int row) {
    // Also covers the -1 that SelectedRow gives when nothing is selected.
    if (row < 0 || row >= RowCount())
        return;
    m_list->RemoveRow(static_cast<std::size_t>(row));
    ShowRows();
}

int CResourceList::SelectedRow() const {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    return selected.isEmpty() ? -1 : indexOfTopLevelItem(selected.first());
}

store::ResourceList::Row CResourceList::RowAt(int row) const {
    const QTreeWidgetItem* item = topLevelItem(row);
    if (item == nullptr)
        return {};
    // The texts came from stored text, so they convert back whole.
    auto stored = [](const QString& shown) {
        std::string text;
        StoredTextFromQt(shown, &text);
        return text;
    };
    return {stored(item->text(0)), item->data(0, kIconRole).toInt(), stored(item->text(1)), stored(item->text(2)),
            item->data(0, kItemDataRole).toInt()};
}

void CResourceList::ShowRows() {
    // Deletes the old items and with them the selection, so callers must read what they need from
    // a row before a rebuild.
    clear();
    QList<QTreeWidgetItem*> items;
    for (const auto& row : m_list->Rows()) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QtFromStoredText(row.itemText));
        item->setText(1, QtFromStoredText(row.host));
        item->setText(2, QtFromStoredText(row.toText));
        item->setData(0, kIconRole, row.icon);
        item->setData(0, kItemDataRole, row.itemData);
        // A kind without a picture gets no icon, but its number stays under kIconRole, so RowAt
        // still returns it.
        if (row.icon >= 0 && static_cast<std::size_t>(row.icon) < m_icons.size())
            item->setIcon(0, m_icons[static_cast<std::size_t>(row.icon)]);
        items.push_back(item);
    }
    addTopLevelItems(items);
}

} // namespace admin
