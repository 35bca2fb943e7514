#pragma once
// The Logging page's settings: how the gateway logs, under "\Logs", and the rules its controls
// follow.

#include "settings/FieldValidation.h"
#include "settings/PageSettings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace admin {

struct LoadReport;

/// The values under "\Logs", as the check names them too.
inline constexpr std::string_view kLogsEnableValue = "Enable";
inline constexpr std::string_view kLogsDirValue = "Dir";
inline constexpr std::string_view kLogsFileRecycleValue = "FileRecyle";
inline constexpr std::string_view kLogsRecycleValue = "Recycle";
inline constexpr std::string_view kLogsMaxSizeValue = "MaxSize";
inline constexpr std::string_view kLogsStatusWndValue = "StatusWnd";
inline constexpr std::string_view kLogsStatusEventValue = "StatusEvent";
inline constexpr std::string_view kLogsErrorWndValue = "ErrorWnd";
inline constexpr std::string_view kLogsErrorEventValue = "ErrorEvent";
inline constexpr std::string_view kLogsConnWndValue = "ConnWnd";
inline constexpr std::string_view kLogsConnEventValue = "ConnEvent";

class LoggingSettings final : public PageSettings {
public:
    /// Sets the defaults, then loads "\Logs"; a missing key shows message 104, a log directory
    /// that cannot be created message 108.
    LoggingSettings();
    /// Sets the defaults and reads "\Logs" into the fields, noting in `report` what could not be
    /// read. Shows nothing and creates no folder.
    explicit LoggingSettings(LoadReport* report);

    /// Writes "ConnEvent", "ConnWnd", "Recycle", "MaxSize", "FileRecyle", "StatusEvent",
    /// "StatusWnd", "ErrorWnd", "Enable", "ErrorEvent" and "Dir", all attempted; true when every
    /// write succeeded. The log format is not stored. Shows nothing.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;
    /// Makes the log directory and its missing parents; message 108 when it cannot be made.
    void MakeFolders() override;

    std::uint32_t enable = 0;
    std::string directory;
    std::uint32_t fileRecycle = 0;
    /// 0 daily, 1 weekly, 2 monthly, 3 after "MaxSize" megabytes.
    std::uint32_t recycle = 0;
    std::int32_t maxSize = 5;
    std::uint32_t statusWnd = 1;
    std::uint32_t statusEvent = 0;
    std::uint32_t errorWnd = 0;
    std::uint32_t errorEvent = 0;
    std::uint32_t connWnd = 0;
    std::uint32_t connEvent = 0;
    /// Index in the format list; not stored.
    std::int32_t logFormat = 0;

private:
    void Load(LoadReport* report);
};

/// The size field's range, in MB.
constexpr FieldRange<std::int32_t> kLogSizeRange{1, 2000};

/// Which of the page's controls are enabled: the format list, the directory and its "..." and
/// "Create new log files:" follow "Log connections to a file"; the four periods and the size
/// follow both check boxes.
struct LoggingEnables {
    bool fileControls = false;
    bool periodControls = false;
};
LoggingEnables LoggingControlEnables(bool logToFile, bool newFiles);

/// The periods' radio buttons in "Recycle" order: Daily, Weekly, Monthly, After Size.
constexpr int kRecycleChoices = 4;
/// The radio button of a "Recycle" value, or -1 (none checked) for any other value.
int RecycleButton(std::uint32_t recycle);
/// "Recycle" from the radio buttons, checked in order, the last checked one winning; `current`
/// when none is checked.
std::uint32_t RecycleFromButtons(const bool (&checked)[kRecycleChoices], std::uint32_t current);

/// The folder picker's title, with its trailing blank.
inline constexpr char kLogFolderPickerTitle[] = "Select the Logfile Directory ";

} // namespace admin
