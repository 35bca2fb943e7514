/*
 * Loads and saves the logging values and holds the rules for the page's check boxes and period
 * buttons. Both constructors start from the default log directory and call Load, which notes
 * failures in a LoadReport. The default constructor then turns that report into messages and makes
 * the log folder, while the other leaves the report to its caller.
 */
#include "settings/LoggingSettings.h"

#include "platform/DefaultDirectories.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "resources/Strings.h"
#include "settings/EnsureDirectory.h"
#include "settings/LoadReport.h"
#include "store/ConfigStore.h"

#include <span>
#include <string_view>

namespace admin {
namespace {

// The page reports the two groups of values each with its own message 104, the log directory
// check between them.
constexpr std::string_view kFileValues[] = {kLogsFileRecycleValue, kLogsEnableValue, kLogsRecycleValue,
                                            kLogsMaxSizeValue, kLogsDirValue};
constexpr std::string_view kMessageValues[] = {kLogsStatusWndValue,  kLogsStatusEventValue, kLogsErrorWndValue,
                                               kLogsErrorEventValue, kLogsConnWndValue,     kLogsConnEventValue};

/// Takes the value read, or `fallback` when it could not be read.
template <class T> void Take(std::uint32_t read, T* field, T fallback) {
    *field = read == store::kUnreadable ? fallback : static_cast<T>(read);
}

} // namespace

LoggingSettings::LoggingSettings() : directory(platform::DefaultLogDirectory()) {
    RememberStored();
    LoadReport report;
    Load(&report);
    if (report.keyMissing) {
        platform::ShowMessageNumber(resources::kIdReadFailed);
        // Load returned before it touched a field, so the defaults stand, and no folder is made
        // for them.
        return;
    }
    auto anyUnreadable = [&](std::span<const std::string_view> names) {
        for (auto name : names) {
            if (report.Unreadable(name))
                return true;
        }
        return false;
    };
    if (anyUnreadable(kFileValues))
        platform::ShowMessageNumber(resources::kIdReadFailed);
    // Runs between the two checks, so a message about the folder appears after the one for the
    // file values and before the one for the message values.
    MakeFolders();
    if (anyUnreadable(kMessageValues))
        platform::ShowMessageNumber(resources::kIdReadFailed);
    if (report.closeFailed)
        platform::ShowMessageNumber(resources::kIdCloseFailed);
}

std::vector<ValueRef> LoggingSettings::OwnedValues() const {
    std::vector<ValueRef> owned;
    for (std::string_view name : {kLogsConnEventValue, kLogsConnWndValue, kLogsRecycleValue, kLogsMaxSizeValue,
                                  kLogsFileRecycleValue, kLogsStatusEventValue, kLogsStatusWndValue, kLogsErrorWndValue,
                                  kLogsEnableValue, kLogsErrorEventValue, kLogsDirValue})
        owned.push_back({store::kLogsSuffix, std::string(name)});
    return owned;
}

void LoggingSettings::Reload() {
    // The format is not stored, so a fresh load would put it back to 0; the user's choice is
    // carried across.
    std::int32_t format = logFormat;
    *this = LoggingSettings();
    logFormat = format;
}

LoggingSettings::LoggingSettings(LoadReport* report) : directory(platform::DefaultLogDirectory()) {
    Load(report);
}

void LoggingSettings::Load(LoadReport* report) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kLogsSuffix)) {
        report->keyMissing = true;
        return;
    }
    auto dword = [&](std::string_view name) { return ReadReportedDword(key.Get(), name, report); };
    // Each number falls back on its own, so one unreadable value leaves the others as read, unlike
    // on the General page. The fallback's type must match the field's, hence 0u for the unsigned
    // fields and a plain 5 for maxSize.
    Take(dword(kLogsFileRecycleValue), &fileRecycle, 0u);
    Take(dword(kLogsEnableValue), &enable, 0u);
    Take(dword(kLogsRecycleValue), &recycle, 0u);
    Take(dword(kLogsMaxSizeValue), &maxSize, 5);
    ReadReportedString(key.Get(), kLogsDirValue, &directory, report);

    Take(dword(kLogsStatusWndValue), &statusWnd, 1u);
    Take(dword(kLogsStatusEventValue), &statusEvent, 0u);
    Take(dword(kLogsErrorWndValue), &errorWnd, 0u);
    Take(dword(kLogsErrorEventValue), &errorEvent, 0u);
    Take(dword(kLogsConnWndValue), &connWnd, 0u);
    Take(dword(kLogsConnEventValue), &connEvent, 0u);
    report->closeFailed = !key.Close();
}

void LoggingSettings::MakeFolders() {
    MakeDirectory(directory);
}

bool LoggingSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_WRITE, store::kLogsSuffix))
        return false;
    const std::pair<std::string_view, std::uint32_t> numbers[] = {
        {kLogsConnEventValue, connEvent},     {kLogsConnWndValue, connWnd},
        {kLogsRecycleValue, recycle},         {kLogsMaxSizeValue, static_cast<std::uint32_t>(maxSize)},
        {kLogsFileRecycleValue, fileRecycle}, {kLogsStatusEventValue, statusEvent},
        {kLogsStatusWndValue, statusWnd},     {kLogsErrorWndValue, errorWnd},
        {kLogsEnableValue, enable},           {kLogsErrorEventValue, errorEvent},
    };
    bool written = true;
    // The write stands left of && so that it runs even after an earlier failure; with the operands
    // swapped, the first failure would skip the remaining values.
    for (const auto& [name, value] : numbers)
        written = store::WriteConfigDword(key.Get(), name, value) && written;
    written = store::WriteConfigString(key.Get(), kLogsDirValue, directory) && written;
    // Closed also after a failed write, so no key is left open.
    key.Close();
    return written;
}

// The second check box counts only while the first is set: false and true enable nothing.
LoggingEnables LoggingControlEnables(bool logToFile, bool newFiles) {
    return {logToFile, logToFile && newFiles};
}

// The value is unsigned, so one comparison covers the whole range: 3 selects the last button, 4 or
// more selects none.
int RecycleButton(std::uint32_t recycle) {
    return recycle < kRecycleChoices ? static_cast<int>(recycle) : -1;
}

// With the first and third buttons checked the result is 2. With none checked, a stored value
// outside the four choices, such as 7, is kept and not replaced by a default.
std::uint32_t RecycleFromButtons(const bool (&checked)[kRecycleChoices], std::uint32_t current) {
    for (int i = 0; i < kRecycleChoices; ++i) {
        if (checked[i])
            current = static_cast<std::uint32_t>(i);
    }
    return current;
}

} // namespace admin
