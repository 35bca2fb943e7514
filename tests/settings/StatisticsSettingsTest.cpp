// The Statistics page's settings without a window: the load cases, the interval rules.

#include "settings/StatisticsSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::IsEmpty;

class StatisticsSettingsTest : public AdminTest {};

TEST_F(StatisticsSettingsTest, StatisticsLoadCases) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> autoRefresh, interval, view;
        std::uint32_t expectAuto;
        std::int32_t expectInterval;
        std::uint32_t expectView;
        bool message;
    };
    const Case cases[] = {
        {"all present", 1, 30, 1, 1, 30, 1, false},
        {"AutoRefresh missing", std::nullopt, 30, 1, 0, 5, 0, true},
        {"StatsStatView missing", 1, 30, std::nullopt, 0, 5, 0, true},
        {"interval stored as -1 reads as missing", 1, 0xFFFFFFFFu, 1, 0, 5, 0, true},
        {"negative interval", 1, static_cast<std::uint32_t>(-7), 0, 1, -7, 0, false},
    };
    for (const auto& c : cases) {
        Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot);
        m_presenter.messages.clear();
        if (c.autoRefresh)
            PutDword("\\Statistics", "AutoRefresh", *c.autoRefresh);
        if (c.interval)
            PutDword("\\Statistics", "RefreshInterval", *c.interval);
        if (c.view)
            PutDword("\\Statistics", "StatsStatView", *c.view);
        StatisticsSettings s;
        EXPECT_EQ(s.autoRefresh, c.expectAuto) << c.name;
        EXPECT_EQ(s.refreshInterval, c.expectInterval) << c.name;
        EXPECT_EQ(s.displayMode, c.expectView) << c.name;
        EXPECT_EQ(m_presenter.messages.size(), c.message ? 1u : 0u) << c.name;
    }
}

TEST_F(StatisticsSettingsTest, StatisticsWithoutSubkeyKeepsDefaultsSilently) {
    StatisticsSettings s;
    EXPECT_EQ(s.autoRefresh, 0u);
    EXPECT_EQ(s.refreshInterval, 5);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_FALSE(s.SaveSettings());
}

TEST_F(StatisticsSettingsTest, RefreshPeriodFollowsTheInterval) {
    EXPECT_EQ(RefreshPeriodMs(5), 5000u);
    EXPECT_EQ(RefreshPeriodMs(36276), 36276000u);
    EXPECT_EQ(RefreshPeriodMs(-3), 1000u);
    EXPECT_EQ(RefreshPeriodMs(0), 1000u);              // never a timer without pause
    EXPECT_EQ(RefreshPeriodMs(2147483647), 36276000u); // never an overflowing period
}

TEST_F(StatisticsSettingsTest, AutoRefreshEnablesTheSecondsAndTheTimer) {
    const struct {
        bool ticked;
        std::int32_t interval;
        AutoRefreshPlan plan;
        std::int32_t intervalAfter;
    } cases[] = {
        {true, 5, {true, true, 5000}, 5},
        {true, -7, {true, true, 1000}, 1}, // a negative interval becomes 1
        {true, 0, {true, true, 1000}, 0},  // 0 stays, the timer holds it to 1 second
        {true, 40000, {true, true, 36276000}, 40000},
        {false, 5, {false, false, 0}, 5},
        {false, -7, {false, false, 0}, -7}, // kept until the box is ticked
    };
    for (const auto& c : cases) {
        StatisticsSettings s;
        s.refreshInterval = c.interval;
        EXPECT_EQ(s.FollowAutoRefresh(c.ticked), c.plan) << c.ticked << " " << c.interval;
        EXPECT_EQ(s.refreshInterval, c.intervalAfter) << c.ticked << " " << c.interval;
    }
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

} // namespace
} // namespace admin_test
