/*
 * Moves the three Statistics values between the store and the page's fields, turns the interval
 * into a timer period, and fetches the statistics text. Both constructors go through Load; the
 * default one also shows what Load noted, and Reload builds on that one. OwnedValues and
 * SaveSettings must name the same values, since the sheet compares by the first and writes by the
 * second.
 */
#include "settings/StatisticsSettings.h"

#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "resources/Strings.h"
#include "service/ControlChannel.h"
#include "settings/LoadReport.h"
#include "store/ConfigStore.h"

#include <string_view>

namespace admin {
namespace {

constexpr std::string_view kAutoRefreshValue = "AutoRefresh";
constexpr std::string_view kRefreshIntervalValue = "RefreshInterval";
constexpr std::string_view kStatViewValue = "StatsStatView";

} // namespace

StatisticsSettings::StatisticsSettings() {
    RememberStored();
    LoadReport report;
    Load(&report);
    ShowLoadMessages(report);
}

std::vector<ValueRef> StatisticsSettings::OwnedValues() const {
    return {{store::kStatisticsSuffix, std::string(kRefreshIntervalValue)},
            {store::kStatisticsSuffix, std::string(kAutoRefreshValue)},
            {store::kStatisticsSuffix, std::string(kStatViewValue)}};
}

// Starts again from the defaults, so edits not yet saved are lost and any load messages are shown
// again.
void StatisticsSettings::Reload() {
    *this = StatisticsSettings();
}

StatisticsSettings::StatisticsSettings(LoadReport* report) {
    Load(report);
}

void StatisticsSettings::Load(LoadReport* report) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kStatisticsSuffix)) {
        report->keyMissing = true;
        return;
    }
    std::uint32_t autoValue = ReadReportedDword(key.Get(), kAutoRefreshValue, report);
    std::uint32_t interval = ReadReportedDword(key.Get(), kRefreshIntervalValue, report);
    std::uint32_t view = ReadReportedDword(key.Get(), kStatViewValue, report);
    // All or nothing: one unreadable value leaves all three fields at their defaults, so stored
    // and default values do not mix.
    if (report->unreadable.empty()) {
        autoRefresh = autoValue;
        refreshInterval = static_cast<std::int32_t>(interval);
        displayMode = view;
    }
    report->closeFailed = !key.Close();
}

bool StatisticsSettings::SaveSettings() {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, store::kStatisticsSuffix))
        return false;
    const store::ConfigField fields[] = {
        {kRefreshIntervalValue, static_cast<std::uint32_t>(refreshInterval)},
        {kAutoRefreshValue, autoRefresh},
        {kStatViewValue, displayMode},
    };
    bool written = store::WriteConfigFields(key.Get(), fields);
    // Closed even after a failed write; either failure makes the save fail.
    bool closed = key.Close();
    return written && closed;
}

AutoRefreshPlan StatisticsSettings::FollowAutoRefresh(bool autoRefreshTicked) {
    if (!autoRefreshTicked)
        return {};
    // This changes the page's own field too: -3 becomes 1, with a period of 1000 ms. A 0 stays 0
    // in the field, and only its period is held to 1000 ms.
    if (refreshInterval < 0)
        refreshInterval = 1;
    return {true, true, RefreshPeriodMs(refreshInterval)};
}

std::uint32_t RefreshPeriodMs(std::int32_t refreshInterval) {
    // Only a validated interval reaches here from the field; a stored one outside the range
    // (0 would fire without pause, a huge one would overflow the period) is held to it.
    std::int32_t seconds = refreshInterval < kMinRefreshInterval   ? kMinRefreshInterval
                           : refreshInterval > kMaxRefreshInterval ? kMaxRefreshInterval
                                                                   : refreshInterval;
    // The largest period is 36276 * 1000 = 36276000, well inside 32 bits.
    return static_cast<std::uint32_t>(seconds) * 1000u;
}

std::string FetchStatisticsText() {
    std::string reply;
    // Clearing after a failure drops any part of a reply and leads to the cannot-connect message
    // below.
    if (!service::SendControlRequest(service::kStatRequest, true, &reply))
        reply.clear();
    if (reply.size() > service::kMaxReplyBytes)
        reply.resize(service::kMaxReplyBytes);
    if (reply.empty())
        return std::string(resources::LoadMessage(resources::kIdCannotConnect));
    return reply;
}

} // namespace admin
