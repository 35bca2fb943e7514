#pragma once
// The Resources page's list of protocol services (control 6006): a report-style list with the
// columns "From Port", "To Server" and "To Port", one row per record, each row with the icon of
// its kind. The records and the sorted rows live in store::ResourceList (the page's settings);
// this view shows those rows and is rebuilt from them at every change.

#include "store/ResourceList.h"

#include <QtWidgets/QTreeWidget>
#include <vector>

namespace admin {

class CResourceList : public QTreeWidget {
    Q_OBJECT

public:
    explicit CResourceList(QWidget* parent = nullptr);

    /// The records this list shows; set once, before the page is first shown.
    void SetList(store::ResourceList* list) { m_list = list; }
    store::ResourceList& List() { return *m_list; }

    /// First-time set-up: the icon list from bitmap 130, the three columns and their widths,
    /// then the rows. Does nothing once done.
    void PrepareList();
    void RecordsToList();
    void ListToRecords();
    /// 1 when a row was added, 0 when the input was refused after a message.
    int AddResource(std::string_view fromText, std::string_view hostText, std::string_view toText, std::int32_t kind,
                    std::int32_t timeoutSeconds);
    /// Deletes a row and rebuilds the records.
    void DeleteRow(int row);

    /// The selected row, or -1.
    int SelectedRow() const;
    int RowCount() const { return topLevelItemCount(); }
    /// Row `row` as shown: item text, icon index, column 1, column 2 and item data.
    store::ResourceList::Row RowAt(int row) const;

    static constexpr int kIconRole = Qt::UserRole;
    static constexpr int kItemDataRole = Qt::UserRole + 1;

private:
    /// Shows the rows of the records' list.
    void ShowRows();

    store::ResourceList* m_list = nullptr;
    std::vector<QIcon> m_icons;
    bool m_prepared = false;
};

} // namespace admin
