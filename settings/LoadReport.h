#pragma once
// What a settings load could not read. The pages show message 104 for it and create the folders
// they keep; `norvo check` reads through the same loads with a report instead, so that it shows
// nothing and creates nothing, and can name each value.

#include "store/ConfigStore.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

struct LoadReport {
    /// The page's subkey could not be opened for reading.
    bool keyMissing = false;
    /// The values that could not be read (missing, -1 as a number, too long), in reading order.
    std::vector<std::string> unreadable;
    /// Closing the subkey failed (message 105 in the sheet).
    bool closeFailed = false;

    bool Unreadable(std::string_view name) const;
};

/// What the sheet shows for a load of a key that exists: message 104 when a value could not be
/// read, then 105 when the key could not be closed.
void ShowLoadMessages(const LoadReport& report);

/// `store::ReadConfigDword`, noting an unreadable value in `report`.
std::uint32_t ReadReportedDword(store::HKEY key, std::string_view name, LoadReport* report);
/// `store::ReadConfigString`, noting an unreadable value in `report`; false when it was.
bool ReadReportedString(store::HKEY key, std::string_view name, std::string* text, LoadReport* report);

} // namespace admin
