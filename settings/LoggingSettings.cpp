#include "settings/LoggingSettings.h"

#include "platform/DefaultDirectories.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "settings/EnsureDirectory.h"
#include "settings/LoadReport.h"
#include "settings/Messages.h"
#include "store/ConfigStore.h"

#include <span>
#include <string_view>

namespace admin {
namespace {

constexpr std::string_view kEnableValue = "Enable";
constexpr std::string_view kDirValue = "Dir";
constexpr std::string_view kFileRecycleValue = "FileRecyle";
constexpr std::string_view kRecycleValue = "Recycle";
constexpr std::string_view kMaxSizeValue = "MaxSize";
constexpr std::string_view kStatusWndValue = "StatusWnd";
constexpr std::string_view kStatusEventValue = "StatusEvent";
constexpr std::string_view kErrorWndValue = "ErrorWnd";
constexpr std::string_view kErrorEventValue = "ErrorEvent";
constexpr std::string_view kConnWndValue = "ConnWnd";
constexpr std::string_view kConnEventValue = "ConnEvent";

// The page reports the two groups of values each with its own message 104, the log directory
// check between them.
constexpr std::string_view kFileValues[] = {kFileRecycleValue, kEnableValue, kRecycleValue, kMaxSizeValue,
                                            kDirValue};
constexpr std::string_view kMessageValues[] = {kStatusWndValue, kStatusEventValue, kErrorWndValue,
                                               kErrorEventValue, kConnWndValue, kConnEventValue};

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
        platform::ShowMessageNumber(kMsgReadFailed);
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
        platform::ShowMessageNumber(kMsgReadFailed);
    MakeFolders();
    if (anyUnreadable(kMessageValues))
        platform::ShowMessageNumber(kMsgReadFailed);
    if (report.closeFailed)
        platform::ShowMessageNumber(kMsgCloseFailed);
}

std::vector<ValueRef> LoggingSettings::OwnedValues() const {
    std::vector<ValueRef> owned;
    for (std::string_view name :
         {kConnEventValue, kConnWndValue, kRecycleValue, kMaxSizeValue, kFileRecycleValue, kStatusEventValue,
          kStatusWndValue, kErrorWndValue, kEnableValue, kErrorEventValue, kDirValue})
        owned.push_back({store::kLogsSuffix, std::string(name)});
    return owned;
}

void LoggingSettings::Reload() {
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
    Take(dword(kFileRecycleValue), &fileRecycle, 0u);
    Take(dword(kEnableValue), &enable, 0u);
    Take(dword(kRecycleValue), &recycle, 0u);
    Take(dword(kMaxSizeValue), &maxSize, 5);
    ReadReportedString(key.Get(), kDirValue, &directory, report);

    Take(dword(kStatusWndValue), &statusWnd, 1u);
    Take(dword(kStatusEventValue), &statusEvent, 0u);
    Take(dword(kErrorWndValue), &errorWnd, 0u);
    Take(dword(kErrorEventValue), &errorEvent, 0u);
    Take(dword(kConnWndValue), &connWnd, 0u);
    Take(dword(kConnEventValue), &connEvent, 0u);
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
        {kConnEventValue, connEvent},     {kConnWndValue, connWnd},
        {kRecycleValue, recycle},         {kMaxSizeValue, static_cast<std::uint32_t>(maxSize)},
        {kFileRecycleValue, fileRecycle}, {kStatusEventValue, statusEvent},
        {kStatusWndValue, statusWnd},     {kErrorWndValue, errorWnd},
        {kEnableValue, enable},           {kErrorEventValue, errorEvent},
    };
    bool written = true;
    for (const auto& [name, value] : numbers)
        written = store::WriteConfigDword(key.Get(), name, value) && written;
    written = store::WriteConfigString(key.Get(), kDirValue, directory) && written;
    // Closed also after a failed write, so no key is left open.
    key.Close();
    return written;
}

LoggingEnables LoggingControlEnables(bool logToFile, bool newFiles) {
    return {logToFile, logToFile && newFiles};
}

int RecycleButton(std::uint32_t recycle) {
    return recycle < kRecycleChoices ? static_cast<int>(recycle) : -1;
}

std::uint32_t RecycleFromButtons(const bool (&checked)[kRecycleChoices], std::uint32_t current) {
    for (int i = 0; i < kRecycleChoices; ++i) {
        if (checked[i])
            current = static_cast<std::uint32_t>(i);
    }
    return current;
}

} // namespace admin
