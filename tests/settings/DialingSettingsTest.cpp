// The Internet Connection page's settings without a window: the "\RAS" values and the rules of
// which controls are enabled.

#include "settings/DialingSettings.h"

#include "settings/LoadReport.h"
#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Exercises the dial-up settings and their rules without a page. The fixture tests store values
// under "\RAS" or set fields, then check what loading, saving and ApplyStoredTimeout make of them.
// The remaining tests call functions that work on their arguments alone: which controls an
// activation or a click enables, and which phone book entry is chosen for a stored name. Enabling
// results are compared as strings with one sign per control, and the choice of a connection as a
// whole value.
class DialingSettingsTest : public AdminTest {};

TEST_F(DialingSettingsTest, DialingLoadsStoredValues) {
    PutDword("\\RAS", "RASTimeout", 0);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    PutDword("\\RAS", "RASUseDefault", 1);
    PutSz("\\RAS", "RASConnName", "ISP Dialup");
    PutSz("\\RAS", "RASPassword", "secret");
    PutSz("\\RAS", "RASUserName", "me");
    DialingSettings d;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(d.hangUpSeconds, 0u);
    EXPECT_EQ(d.keepConnectionOpen, 1u);
    EXPECT_EQ(d.connectUsingRas, 1u);
    EXPECT_EQ(d.useDefaultAccount, 0u); // never read back
    EXPECT_EQ(d.connectionName, "ISP Dialup");
    EXPECT_EQ(d.userName, "me");
    EXPECT_EQ(d.password, "secret");

    // The page clears the hang-up flag for stored seconds of 0; saving keeps 0 and stores
    // "RASUseDefault" as 0.
    d.hangUpAfterTimeout = 0;
    // Loading gave 0, so 900 makes the difference visible: with the hang-up flag at 0,
    // SaveSettings must store 0 and not the field's seconds.
    d.hangUpSeconds = 900;
    EXPECT_TRUE(d.SaveSettings());
    EXPECT_EQ(GetValue("\\RAS", "RASTimeout"), Dword(0));
    // The test stored 1 at the start, so a 0 here shows that saving writes this value and does not
    // skip it.
    EXPECT_EQ(GetValue("\\RAS", "RASUseDefault"), Dword(0));
}

// The password is the missing text. The numbers are then taken all or none: the stored 300, 1 and
// 1 give way to 600, 0 and 0, while the connection name that was read is kept. One message covers
// the whole load.
TEST_F(DialingSettingsTest, DialingWithOneTextMissingResetsTheNumbers) {
    PutDword("\\RAS", "RASTimeout", 300);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    PutSz("\\RAS", "RASConnName", "ISP");
    PutSz("\\RAS", "RASUserName", "me");
    DialingSettings d;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_EQ(d.hangUpSeconds, 600u);
    EXPECT_EQ(d.keepConnectionOpen, 0u);
    EXPECT_EQ(d.connectUsingRas, 0u);
    EXPECT_EQ(d.connectionName, "ISP");
}

TEST_F(DialingSettingsTest, AStoredTimeoutOfZeroClearsTheHangUpFlag) {
    // Each row is seconds, flag before, flag after. The last row shows that the method only
    // clears: 600 seconds do not tick a flag that was 0.
    const struct { std::uint32_t seconds, flag, expected; } cases[] = {{0, 1, 0}, {0, 0, 0}, {600, 1, 1}, {600, 0, 0}};
    for (const auto& c : cases) {
        LoadReport report;
        DialingSettings d(&report);
        d.hangUpSeconds = c.seconds;
        d.hangUpAfterTimeout = c.flag;
        d.ApplyStoredTimeout();
        EXPECT_EQ(d.hangUpAfterTimeout, c.expected) << c.seconds << " " << c.flag;
        EXPECT_EQ(d.hangUpSeconds, c.seconds);
    }
}

/// Connect, the list, the seconds, keep open, use default, hang up, Test, user name, password.
std::string Shown(const DialingEnables& e) {
    // Nine signs in this order, read as for the cache page. In "+++-+++++" the fourth sign
    // disables only "keep open".
    return EnablesText(
        {e.connect, e.connectionList, e.seconds, e.keepOpen, e.useDefault, e.hangUp, e.test, e.userName, e.password});
}

TEST_F(DialingSettingsTest, WhatTheActivationEnables) {
    const struct {
        const char* what;
        // The seconds field follows the stored seconds and "keep open" follows the hang-up flag.
        // With 600 seconds and the flag at 0, both are therefore enabled, which a click on the
        // hang-up box never produces.
        std::uint32_t connect, seconds, hangUp, useDefault;
        bool installed;
        const char* enables;
    } cases[] = {
        {"connecting, hanging up", 1, 600, 1, 0, true, "+++-+++++"},
        {"connecting, no timeout", 1, 0, 0, 0, true, "++-++++++"},
        {"connecting, hang-up box unticked", 1, 600, 0, 0, true, "+++++++++"},
        {"connecting with the default account", 1, 600, 1, 1, true, "+++-+++--"},
        {"not connecting", 0, 600, 1, 0, true, "+--------"},
        {"no dial-up library", 0, 600, 1, 0, false, "---------"},
    };
    for (const auto& c : cases) {
        LoadReport report;
        DialingSettings d(&report);
        d.connectUsingRas = c.connect;
        d.hangUpSeconds = c.seconds;
        d.hangUpAfterTimeout = c.hangUp;
        d.useDefaultAccount = c.useDefault;
        // The copy shows that asking for the enables leaves the flag alone, unlike
        // ApplyStoredTimeout, which may clear it.
        const DialingSettings before = d;
        EXPECT_EQ(Shown(ActivationEnables(d, c.installed)), c.enables) << c.what;
        EXPECT_EQ(d.hangUpAfterTimeout, before.hangUpAfterTimeout) << "a query only";
    }
}

TEST(DialingRules, WhatEachClickEnables) {
    const struct {
        const char* what;
        // Here the seconds field follows the hang-up box itself, always opposite to "keep open"
        // while connecting. Once connecting is unticked, the other two arguments no longer matter
        // and everything but the connect box, which is left as it is, gets disabled.
        DialingEnables enables;
        const char* expected;
    } cases[] = {
        {"connect ticked, hanging up", ConnectClickedEnables(true, true, false), ".++-+++++"},
        {"connect ticked, not hanging up", ConnectClickedEnables(true, false, false), ".+-++++++"},
        {"connect ticked, default account", ConnectClickedEnables(true, true, true), ".++-+++--"},
        {"connect unticked", ConnectClickedEnables(false, true, false), ".--------"},
        {"connect unticked, default account", ConnectClickedEnables(false, false, true), ".--------"},
        {"hang-up ticked", HangUpClickedEnables(true), "..+-....."},
        {"hang-up unticked", HangUpClickedEnables(false), "..-+....."},
        {"default account ticked", UseDefaultClickedEnables(true), ".......--"},
        {"default account unticked", UseDefaultClickedEnables(false), ".......++"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(c.enables), c.expected) << c.what;
}

TEST(DialingRules, WhenTheListsTextIsTheConnectionName) {
    // The inner parentheses are needed: the preprocessor does not group by braces, so the comma
    // would otherwise split the macro's argument.
    EXPECT_TRUE((ConnectionList{true, true}.TextIsConnectionName()));
    EXPECT_FALSE((ConnectionList{true, false}.TextIsConnectionName())) << "the phone book could not be listed";
    EXPECT_FALSE((ConnectionList{false, false}.TextIsConnectionName())) << "the \"not installed\" text";
}

TEST(DialingRules, WhichConnectionIsSelectedAndWhenConnectingIsSwitchedOff) {
    const std::vector<std::string> book{"My ISP", "Work", "Work VPN"};
    const std::string gone = "The RAS/DUN Connection \"Home\" no longer exists.";
    const struct {
        const char* what;
        ConnectionList list;
        std::vector<std::string> items;
        const char* name;
        bool connecting;
        // The choice holds the selected index, whether connecting is switched off, and the
        // message. "work" gives 1 because letter case is ignored, and "Work V" gives 2 because the
        // start of an entry is enough. A missing "Home" selects entry 0 with the message while
        // connecting, or -1 when the list has no entries. When not connecting, it gives -1 and
        // stays silent.
        ConnectionChoice choice;
    } cases[] = {
        {"not installed", {false, false}, {}, "Work", true, {0, true, ""}},
        {"not installed, not connecting", {false, false}, {}, "Work", false, {0, true, ""}},
        {"found", {true, true}, book, "work", true, {1, false, ""}},
        {"found from the second item on", {true, true}, book, "Work V", true, {2, false, ""}},
        {"missing while connecting", {true, true}, book, "Home", true, {0, true, gone}},
        {"missing, not connecting", {true, true}, book, "Home", false, {-1, false, ""}},
        {"an empty phone book", {true, true}, {}, "Home", true, {-1, true, gone}},
        {"a phone book that could not be listed", {true, false}, {}, "Home", true, {-1, true, gone}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseConnection(c.list, c.items, c.name, c.connecting), c.choice) << c.what;
}

} // namespace
} // namespace admin_test
