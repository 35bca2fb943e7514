#include "settings/DialingSettings.h"

#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "resources/Strings.h"
#include "settings/LoadReport.h"
#include "store/ConfigStore.h"

#include <cstdio>
#include <string_view>

namespace admin {

DialingSettings::DialingSettings() {
    RememberStored();
    LoadReport report;
    Load(&report);
    if (report.keyMissing || !report.unreadable.empty())
        platform::ShowMessageNumber(resources::kIdReadFailed);
    if (report.closeFailed)
        platform::ShowMessageNumber(resources::kIdCloseFailed);
}

std::vector<ValueRef> DialingSettings::OwnedValues() const {
    std::vector<ValueRef> owned;
    for (std::string_view name : {kRasKeepAliveValue, kRasTimeoutValue, kRasActiveValue, kRasUseDefaultValue,
                                  kRasConnNameValue, kRasUserNameValue, kRasPasswordValue})
        owned.push_back({store::kRasSuffix, std::string(name)});
    return owned;
}

void DialingSettings::Reload() {
    *this = DialingSettings();
}

DialingSettings::DialingSettings(LoadReport* report) {
    Load(report);
}

void DialingSettings::Load(LoadReport* report) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kRasSuffix)) {
        report->keyMissing = true;
        return;
    }
    std::uint32_t timeout = ReadReportedDword(key.Get(), kRasTimeoutValue, report);
    std::uint32_t keepAlive = ReadReportedDword(key.Get(), kRasKeepAliveValue, report);
    std::uint32_t active = ReadReportedDword(key.Get(), kRasActiveValue, report);
    ReadReportedString(key.Get(), kRasConnNameValue, &connectionName, report);
    ReadReportedString(key.Get(), kRasPasswordValue, &password, report);
    ReadReportedString(key.Get(), kRasUserNameValue, &userName, report);
    if (!report->unreadable.empty()) {
        connectUsingRas = 0;
        keepConnectionOpen = 0;
        useDefaultAccount = 0;
        hangUpSeconds = kDefaultHangUpSeconds;
    } else {
        hangUpSeconds = timeout;
        keepConnectionOpen = keepAlive;
        connectUsingRas = active;
    }
    report->closeFailed = !key.Close();
}

bool DialingSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kRasSuffix))
        return false;
    if (hangUpAfterTimeout != 1)
        hangUpSeconds = 0;
    const store::ConfigField fields[] = {
        {kRasKeepAliveValue, keepConnectionOpen},
        {kRasTimeoutValue, hangUpSeconds},
        {kRasActiveValue, connectUsingRas},
        {kRasUseDefaultValue, useDefaultAccount},
        {kRasConnNameValue, connectionName},
        {kRasUserNameValue, userName},
        {kRasPasswordValue, password},
    };
    bool written = store::WriteConfigFields(key.Get(), fields);
    bool closed = key.Close();
    return written && closed;
}

int FindConnectionItem(const std::vector<std::string>& items, std::string_view name) {
    auto count = static_cast<int>(items.size());
    for (int step = 1; step <= count; ++step) {
        int i = step % count;
        const std::string& item = items[static_cast<std::size_t>(i)];
        if (platform::StartsWithNoCaseWindows1252(item, name))
            return i;
    }
    return -1;
}

std::string NoLongerExistsMessage(std::string_view name) {
    char buffer[512];
    std::string text(name);
    std::snprintf(buffer, sizeof buffer, "The RAS/DUN Connection \"%s\" no longer exists.", text.c_str());
    return buffer;
}

ConnectionChoice ChooseConnection(const ConnectionList& list, const std::vector<std::string>& items,
                                  std::string_view connectionName, bool connecting) {
    if (!list.holdsEntries)
        return {0, true, {}}; // the "not installed" text; the stored name stays as it is
    const int found = FindConnectionItem(items, connectionName);
    if (found < 0 && connecting)
        return {items.empty() ? -1 : 0, true, NoLongerExistsMessage(connectionName)};
    return {found, false, {}};
}

void DialingSettings::ApplyStoredTimeout() {
    if (hangUpSeconds == 0)
        hangUpAfterTimeout = 0;
}

DialingEnables ActivationEnables(const DialingSettings& settings, bool dialUpInstalled) {
    bool connect = settings.connectUsingRas != 0;
    DialingEnables e;
    e.connect = dialUpInstalled;
    e.connectionList = e.seconds = e.keepOpen = e.useDefault = e.hangUp = e.test = connect;
    e.userName = e.password = true;
    if (settings.hangUpSeconds == 0)
        e.seconds = false;
    if (connect) {
        if (settings.hangUpAfterTimeout == 1) {
            e.hangUp = true;
            e.keepOpen = false;
        } else {
            e.keepOpen = true;
        }
    }
    if (settings.useDefaultAccount == 1 || !connect)
        e.userName = e.password = false;
    return e;
}

DialingEnables ConnectClickedEnables(bool connect, bool hangUpTicked, bool useDefaultTicked) {
    DialingEnables e;
    e.connectionList = e.seconds = e.keepOpen = e.userName = e.password = e.useDefault = e.hangUp = e.test = connect;
    if (hangUpTicked) {
        e.keepOpen = false;
        e.seconds = connect;
    } else {
        e.seconds = false;
    }
    if (useDefaultTicked)
        e.userName = e.password = false;
    return e;
}

DialingEnables HangUpClickedEnables(bool hangUpTicked) {
    DialingEnables e;
    e.seconds = hangUpTicked;
    e.keepOpen = !hangUpTicked;
    return e;
}

DialingEnables UseDefaultClickedEnables(bool useDefaultTicked) {
    DialingEnables e;
    e.userName = e.password = !useDefaultTicked;
    return e;
}

} // namespace admin
