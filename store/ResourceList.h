#pragma once
// The record logic of the Resources page's list: the records, and the rows that mirror them,
// sorted as the list control sorts them. The page's list view only shows these rows.

#include "store/ResourceRecord.h"

#include <string_view>
#include <vector>

namespace store {

/// What a load of a resource value found stored: `norvo check` tells a damaged value (one that
/// holds more than its whole records) from a whole one by it.
struct ResourceLoadNote {
    bool keyMissing = false;
    /// The value could be read (it exists and holds at most 4096 bytes), and its size.
    bool valueRead = false;
    std::size_t storedBytes = 0;
};

class ResourceList {
public:
    struct Row {
        std::string itemText;      // the decimal From port
        std::int32_t icon = 0;     // the kind
        std::string host;          // column 1
        std::string toText;        // column 2, the decimal To port
        std::int32_t itemData = 0; // the time-out

        bool operator==(const Row&) const = default;
    };

    const std::vector<ResourceRecord>& Records() const { return m_records; }
    const std::vector<Row>& Rows() const { return m_rows; }

    /// Appends the records of the named value under "\Resources"; the four defaults when the key
    /// is missing and the value asked for is "Resources". Rebuilds the rows once the list is shown.
    void LoadResources(std::string_view valueName, ResourceLoadNote* note = nullptr);
    /// Writes the records to the named value; true when written and the key closed. Refuses
    /// (false, nothing written) a list whose stored form would exceed 4096 bytes.
    bool SaveResources(std::string_view valueName);

    /// The list is shown from now on: rows are built from the records.
    void PrepareList();
    void RecordsToList();
    void ListToRecords();

    /// 1 when a row was added, 0 when the input was refused after a message.
    int AddResource(std::string_view fromText, std::string_view hostText, std::string_view toText, std::int32_t kind,
                    std::int32_t timeoutSeconds);
    /// Removes a row (the page moves it back into its editor) and rebuilds the records.
    void RemoveRow(std::size_t index);

    /// The list control's order: case-insensitive text order of the item text.
    static bool RowLess(const std::string& a, const std::string& b);

private:
    void InsertRow(Row row);

    std::vector<ResourceRecord> m_records;
    std::vector<Row> m_rows;
    bool m_listShown = false;
};

} // namespace store
