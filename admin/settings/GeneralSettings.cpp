#include "admin/settings/GeneralSettings.h"

#include "admin/settings/Messages.h"
#include "admin/settings/Notice.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"

namespace admin {
namespace {

using namespace service;

constexpr std::string_view kVersionValue = "Version";
constexpr std::string_view kTimeStampCheckValue = "TimeStampCheck";
constexpr std::string_view kVerboseLogValue = "VerboseLog";

constexpr int kMsgNotStarted = 112;
constexpr int kMsgStarted = 113;
constexpr int kMsgNotStopped = 114;
constexpr int kMsgStopped = 115;
constexpr int kMsgRestartNotice = 158;

/// The page's start and stop reports are information boxes.
void ShowReport(int id) {
    platform::ShowMessageNumber(id, platform::Buttons::Ok, platform::Icon::Information);
}

} // namespace

GeneralSettings::GeneralSettings() {
    // The bytes first: a change made between the two reads then shows as another program's.
    RememberStored();
    Load();
}

std::vector<ValueRef> GeneralSettings::OwnedValues() const {
    return {{store::kRootSuffix, std::string(kVersionValue)},
            {store::kRootSuffix, std::string(kTimeStampCheckValue)},
            {store::kRootSuffix, std::string(kVerboseLogValue)}};
}

void GeneralSettings::Reload() {
    // The server name is not among the loaded values, so it is carried across the assignment that
    // replaces the whole object.
    std::string server = std::move(serverName);
    *this = GeneralSettings();
    serverName = std::move(server);
}

void GeneralSettings::Load() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kRootSuffix))
        return;
    std::uint32_t timestamp = store::ReadConfigDword(key.Get(), kTimeStampCheckValue);
    std::uint32_t verbose = store::ReadConfigDword(key.Get(), kVerboseLogValue);
    bool versionRead = store::ReadConfigString(key.Get(), kVersionValue, &version);
    if (!versionRead || timestamp == store::kUnreadable || verbose == store::kUnreadable) {
        timestampCheck = 0;
        verboseLog = 0;
        platform::ShowMessageNumber(kMsgReadFailed);
    } else {
        timestampCheck = timestamp;
        verboseLog = verbose;
    }
    key.Close();
}

bool GeneralSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kRootSuffix))
        return false;
    // The first failed write skips the rest: if the version fails, neither number is written. The
    // key is closed either way.
    bool written = store::WriteConfigString(key.Get(), kVersionValue, version) &&
                   store::WriteConfigDword(key.Get(), kTimeStampCheckValue, timestampCheck) &&
                   store::WriteConfigDword(key.Get(), kVerboseLogValue, verboseLog);
    bool closed = key.Close();
    return written && closed;
}

// Any state other than stopped, including one in between, offers stopping.
std::string_view StartStopCaption(GatewayState state) {
    return state == GatewayStopped ? kStartCaption : kStopCaption;
}

std::string PressStartStop(std::string_view caption) {
    if (caption == kStartCaption) {
        if (ChangeGatewayState(RequestStart) == GatewayRunning) {
            ShowReport(kMsgStarted);
            return std::string(kStopCaption);
        }
        ShowReport(kMsgNotStarted);
        return std::string(caption);
    }
    if (ChangeGatewayState(RequestStop) == GatewayStopped) {
        ShowReport(kMsgStopped);
        return std::string(kStartCaption);
    }
    ShowReport(kMsgNotStopped);
    return std::string(caption);
}

std::string PressRestart() {
    if (ChangeGatewayState(RequestStop) != GatewayStopped)
        ShowReport(kMsgNotStopped);
    if (ChangeGatewayState(RequestStart) == GatewayRunning) {
        ShowReport(kMsgStarted);
        return std::string(kStopCaption);
    }
    ShowReport(kMsgNotStarted);
    return std::string(kStartCaption);
}

void AskForRestartAfterApply() {
    // A stopped gateway gets no notice; any other state does.
    if (QueryGatewayState() != GatewayStopped)
        ShowNotice(kMsgRestartNotice, true);
}

} // namespace admin
