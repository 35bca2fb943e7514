/*
 * Loads and saves the three root values of the configuration and carries out the gateway buttons.
 * Both constructors go through Load, which gathers failures in a LoadReport; only the default one
 * then shows them. The button functions keep no state: they compare the state after each request
 * with the one wanted, report the outcome and return the next caption.
 */
#include "settings/GeneralSettings.h"

#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "resources/Strings.h"
#include "settings/LoadReport.h"
#include "settings/Notice.h"
#include "store/ConfigStore.h"

namespace admin {
namespace {

using namespace service;

constexpr std::string_view kVersionValue = "Version";
constexpr std::string_view kTimeStampCheckValue = "TimeStampCheck";
constexpr std::string_view kVerboseLogValue = "VerboseLog";

/// The page's start and stop reports are information boxes.
void ShowReport(int id) {
    platform::ShowMessageNumber(id, platform::Buttons::Ok, platform::Icon::Information);
}

} // namespace

GeneralSettings::GeneralSettings() {
    RememberStored();
    LoadReport report;
    Load(&report);
    // A key that could not be opened shows nothing here: ShowLoadMessages looks only at unreadable
    // values and the close, and Load returns before it sets either.
    ShowLoadMessages(report);
}

std::vector<ValueRef> GeneralSettings::OwnedValues() const {
    return {{store::kRootSuffix, std::string(kVersionValue)},
            {store::kRootSuffix, std::string(kTimeStampCheckValue)},
            {store::kRootSuffix, std::string(kVerboseLogValue)}};
}

void GeneralSettings::Reload() {
    // The freshly built object has an empty serverName, so the assignment would wipe the name the
    // sheet gave; it is set aside first and put back.
    std::string server = std::move(serverName);
    *this = GeneralSettings();
    serverName = std::move(server);
}

GeneralSettings::GeneralSettings(LoadReport* report) {
    Load(report);
}

void GeneralSettings::Load(LoadReport* report) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kRootSuffix)) {
        report->keyMissing = true;
        return;
    }
    std::uint32_t timestamp = ReadReportedDword(key.Get(), kTimeStampCheckValue, report);
    std::uint32_t verbose = ReadReportedDword(key.Get(), kVerboseLogValue, report);
    ReadReportedString(key.Get(), kVersionValue, &version, report);
    // One unreadable value, "Version" included, puts both numbers to 0: with "TimeStampCheck" read
    // as 1 and "Version" missing, timestampCheck still ends at 0. This also keeps the kUnreadable
    // marker out of the fields.
    if (!report->unreadable.empty()) {
        timestampCheck = 0;
        verboseLog = 0;
    } else {
        timestampCheck = timestamp;
        verboseLog = verbose;
    }
    report->closeFailed = !key.Close();
}

bool GeneralSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kRootSuffix))
        return false;
    bool written = store::WriteConfigString(key.Get(), kVersionValue, version) &&
                   store::WriteConfigDword(key.Get(), kTimeStampCheckValue, timestampCheck) &&
                   store::WriteConfigDword(key.Get(), kVerboseLogValue, verboseLog);
    // Closed in a statement of its own, so that a failed write, which cuts the && chain short,
    // still closes the key.
    bool closed = key.Close();
    return written && closed;
}

std::string_view StartStopCaption(GatewayState state) {
    return state == GatewayStopped ? resources::kStartCaption : resources::kStopCaption;
}

std::string PressStartStop(std::string_view caption, const GatewayChange& change) {
    if (caption == resources::kStartCaption) {
        if (change(RequestStart) == GatewayRunning) {
            ShowReport(resources::kIdStarted);
            return std::string(resources::kStopCaption);
        }
        ShowReport(resources::kIdNotStarted);
        return std::string(caption);
    }
    // Any caption but the exact "Start" text leads here, an empty one too.
    if (change(RequestStop) == GatewayStopped) {
        ShowReport(resources::kIdStopped);
        return std::string(resources::kStartCaption);
    }
    ShowReport(resources::kIdNotStopped);
    return std::string(caption);
}

std::string PressRestart(const GatewayChange& change, const std::function<void(std::string_view)>& showCaption) {
    if (change(RequestStop) != GatewayStopped)
        ShowReport(resources::kIdNotStopped);
    // The callback is optional, and calling an empty std::function would throw.
    if (showCaption)
        showCaption(resources::kStartCaption);
    if (change(RequestStart) == GatewayRunning) {
        ShowReport(resources::kIdStarted);
        return std::string(resources::kStopCaption);
    }
    ShowReport(resources::kIdNotStarted);
    return std::string(resources::kStartCaption);
}

void AskForRestartAfterApply() {
    if (QueryGatewayState() != GatewayStopped)
        ShowNotice(resources::kIdRestartNotice, true);
}

} // namespace admin
