#pragma once
// The Statistics page without its window: its "\Statistics" values, the interval rules, and the
// statistics text fetched from the gateway.

#include "settings/PageSettings.h"

#include <cstdint>
#include <string>

namespace admin {

struct LoadReport;

/// What the auto-refresh check box decides for the seconds field and the refresh timer.
struct AutoRefreshPlan {
    bool secondsEnabled = false;
    bool timerRuns = false;
    /// The timer's period while it runs.
    std::uint32_t periodMs = 0;
    bool operator==(const AutoRefreshPlan&) const = default;
};

class StatisticsSettings final : public PageSettings {
public:
    /// Sets the defaults, then loads "\Statistics".
    StatisticsSettings();
    /// Sets the defaults and reads "\Statistics" into the fields, noting in `report` what could not be
    /// read. Shows nothing.
    explicit StatisticsSettings(LoadReport* report);

    /// Writes "RefreshInterval", "AutoRefresh", "StatsStatView"; true when all were written and
    /// the key closed. Shows nothing.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;

    std::uint32_t autoRefresh = 0;
    /// Seconds; signed, as the seconds field is.
    std::int32_t refreshInterval = 5;
    /// 1: text display, 0: graphics display (never offered). Set to 1 whenever the page is shown.
    std::uint32_t displayMode = 0;

    /// The seconds field is enabled, and the timer runs, while the check box is ticked; then a
    /// negative interval becomes 1 and the period follows the interval (`RefreshPeriodMs`).
    AutoRefreshPlan FollowAutoRefresh(bool autoRefreshTicked);

private:
    void Load(LoadReport* report);
};

constexpr std::int32_t kMinRefreshInterval = 1;
constexpr std::int32_t kMaxRefreshInterval = 36276;
constexpr int kStatisticsTimerId = 1015;
constexpr std::uint32_t kTextDisplay = 1;

/// The refresh timer's period for an interval: one below 1 second counts as 1 second (the
/// product's own rule covers negative values), one above the maximum as the maximum.
std::uint32_t RefreshPeriodMs(std::int32_t refreshInterval);

/// The gateway's answer to "STAT" (at most 1024 bytes, as received), or message 106 when the
/// gateway cannot be reached or sends nothing.
std::string FetchStatisticsText();

} // namespace admin
