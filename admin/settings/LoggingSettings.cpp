#include "admin/settings/LoggingSettings.h"

#include "admin/settings/EnsureDirectory.h"
#include "admin/settings/Messages.h"
#include "platform/DefaultDirectories.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"

#include <string_view>

namespace admin {
namespace {

constexpr std::string_view kEnableValue = "Enable";
constexpr std::string_view kDirValue = "Dir";
// Load and SaveSettings share this spelling; changing it would leave values already stored under
// it unread.
constexpr std::string_view kFileRecycleValue = "FileRecyle";
constexpr std::string_view kRecycleValue = "Recycle";
constexpr std::string_view kMaxSizeValue = "MaxSize";
constexpr std::string_view kStatusWndValue = "StatusWnd";
constexpr std::string_view kStatusEventValue = "StatusEvent";
constexpr std::string_view kErrorWndValue = "ErrorWnd";
constexpr std::string_view kErrorEventValue = "ErrorEvent";
constexpr std::string_view kConnWndValue = "ConnWnd";
constexpr std::string_view kConnEventValue = "ConnEvent";

/// Takes the value read, or `fallback` when it could not be read; records whether it could.
template <class T> void Take(std::uint32_t read, T* field, T fallback, bool* allRead) {
    if (read == store::kUnreadable) {
        *field = fallback;
        *allRead = false;
    } else {
        *field = static_cast<T>(read);
    }
}

} // namespace

LoggingSettings::LoggingSettings() : directory(platform::DefaultLogDirectory()) {
    RememberStored();
    Load();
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

void LoggingSettings::Load() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kLogsSuffix)) {
        platform::ShowMessageNumber(kMsgReadFailed);
        return;
    }
    bool allRead = true;
    Take(store::ReadConfigDword(key.Get(), kFileRecycleValue), &fileRecycle, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kEnableValue), &enable, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kRecycleValue), &recycle, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kMaxSizeValue), &maxSize, 5, &allRead);
    if (!store::ReadConfigString(key.Get(), kDirValue, &directory))
        allRead = false;
    if (!allRead)
        platform::ShowMessageNumber(kMsgReadFailed);

    if (!EnsureDirectory(directory))
        platform::ShowMessageNumber(kMsgDirectoryFailed);

    allRead = true;
    Take(store::ReadConfigDword(key.Get(), kStatusWndValue), &statusWnd, 1u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kStatusEventValue), &statusEvent, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kErrorWndValue), &errorWnd, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kErrorEventValue), &errorEvent, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kConnWndValue), &connWnd, 0u, &allRead);
    Take(store::ReadConfigDword(key.Get(), kConnEventValue), &connEvent, 0u, &allRead);
    if (!allRead)
        platform::ShowMessageNumber(kMsgReadFailed);
    key.Close();
}

// Fails at once when the key cannot be opened for writing; it is not created here.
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
    // The write stands left of &&, so it runs even after an earlier failure; the other way round,
    // the first failure would skip the remaining values.
    for (const auto& [name, value] : numbers)
        written = store::WriteConfigDword(key.Get(), name, value) && written;
    written = store::WriteConfigString(key.Get(), kDirValue, directory) && written;
    // Closed also after a failed write, so no key is left open.
    key.Close();
    // Tells only about the writes; the result of Close does not enter into it.
    return written;
}

// New files without logging to a file enable nothing: (false, true) gives false for both.
LoggingEnables LoggingControlEnables(bool logToFile, bool newFiles) {
    return {logToFile, logToFile && newFiles};
}

// The value is unsigned, so one comparison covers the range: 3 gives 3, while 4 and anything above
// give -1.
int RecycleButton(std::uint32_t recycle) {
    return recycle < kRecycleChoices ? static_cast<int>(recycle) : -1;
}

// A stored value without a button survives: 7 checks none in RecycleButton, and with none checked
// 7 comes back as `current`.
std::uint32_t RecycleFromButtons(const bool (&checked)[kRecycleChoices], std::uint32_t current) {
    for (int i = 0; i < kRecycleChoices; ++i) {
        if (checked[i])
            current = static_cast<std::uint32_t>(i);
    }
    return current;
}

} // namespace admin
