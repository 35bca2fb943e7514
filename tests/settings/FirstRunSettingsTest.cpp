// The pages' settings together on a fresh store: the defaults each page loads, and what first-run
// setup writes for every page.

#include "service/FirstTimeSetup.h"
#include "settings/SheetSettings.h"
#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Hex;

// Loads the settings of all pages over one store and checks them on an empty store, after
// first-run setup, and on a second load once setup has run. Constructing SheetSettings does the
// loading; its SetupPages() then go to service::InstallConfiguration, which writes the defaults
// and returns 0 when it completes. Both steps report through the fixture's m_presenter, where
// messages pile up in order, so a test that is about a later step clears the list first.
class FirstRunSettingsTest : public AdminTest {};

TEST_F(FirstRunSettingsTest, EmptyStoreLoadsDefaultsWithMessage104FromInternetConnectionAndLoggingOnly) {
    SheetSettings settings;
    // Just two messages, although many more values are missing: with no key in the store, the
    // other pages take their defaults silently. The silence depends on the key being absent, since
    // a General page whose key exists without a Version does show message 104.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed()));
    EXPECT_EQ(settings.general.version, "3.0");
    EXPECT_EQ(settings.statistics.refreshInterval, 5);
    EXPECT_EQ(settings.internetConnection.hangUpSeconds, 600u);
    EXPECT_EQ(settings.logging.statusWnd, 1u);
    EXPECT_EQ(settings.webCache.daysCached, 20);
    EXPECT_EQ(settings.resources.list.Records().size(), 4u);
    // A load leaves the group table empty. "Default Group" comes into it only through
    // GroupsSettings::EnsureFirstGroup, which is not called here, and that is why setup stores
    // TyrGroups as a single zero byte.
    EXPECT_EQ(settings.allowedConnections.groups.Count(), 0u);
}

TEST_F(FirstRunSettingsTest, FirstRunSetupWritesEveryPagesDefaults) {
    SheetSettings settings;
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);

    struct Expected {
        std::string suffix, name;
        std::vector<std::uint8_t> bytes;
    };
    // Both folders end in a slash, and the slash is part of the stored value, so dropping it here
    // would fail the byte comparison of CacheDir and Dir.
    const std::string cacheDir = m_dir.File("cache-home") + "/norvo/cache/";
    const std::string logDir = m_dir.File("state-home") + "/norvo/logs/";
    // Numbers are stored as four bytes, lowest first: the 600 seconds of RASTimeout are 0x258,
    // hence 58 02 00 00, and port 8080 is 0x1F90, hence 90 1F 00 00. Strings carry their ending
    // zero, as "3.0" does in 33 2E 30 00. Names are matched as stored, so the spelling FileRecyle
    // has to stay.
    const Expected table[] = {
        {"", "Version", Hex("33 2E 30 00")},
        {"", "TimeStampCheck", Hex("00 00 00 00")},
        {"", "VerboseLog", Hex("00 00 00 00")},
        {"\\Statistics", "RefreshInterval", Hex("05 00 00 00")},
        {"\\Statistics", "AutoRefresh", Hex("00 00 00 00")},
        {"\\Statistics", "StatsStatView", Hex("00 00 00 00")},
        {"\\RAS", "RASKeepAlive", Hex("00 00 00 00")},
        {"\\RAS", "RASTimeout", Hex("58 02 00 00")},
        {"\\RAS", "RASActive", Hex("00 00 00 00")},
        {"\\RAS", "RASUseDefault", Hex("00 00 00 00")},
        {"\\RAS", "RASConnName", Hex("00")},
        {"\\RAS", "RASUserName", Hex("00")},
        {"\\RAS", "RASPassword", Hex("00")},
        {"\\Logs", "ConnEvent", Hex("00 00 00 00")},
        {"\\Logs", "ConnWnd", Hex("00 00 00 00")},
        {"\\Logs", "Recycle", Hex("00 00 00 00")},
        {"\\Logs", "MaxSize", Hex("05 00 00 00")},
        {"\\Logs", "FileRecyle", Hex("00 00 00 00")},
        {"\\Logs", "StatusEvent", Hex("00 00 00 00")},
        {"\\Logs", "StatusWnd", Hex("01 00 00 00")},
        {"\\Logs", "ErrorWnd", Hex("00 00 00 00")},
        {"\\Logs", "Enable", Hex("00 00 00 00")},
        {"\\Logs", "ErrorEvent", Hex("00 00 00 00")},
        {"\\Logs", "Dir", Sz(logDir)},
        {"\\Cache", "MasterProxy", Hex("00")},
        {"\\Cache", "MasterProxyPort", Hex("90 1F 00 00")},
        {"\\Cache", "DaysCached", Hex("14 00 00 00")},
        {"\\Cache", "CachingProxy", Hex("01 00 00 00")},
        {"\\Cache", "CacheDir", Sz(cacheDir)},
        {"\\Cache", "CacheStatView", Hex("00 00 00 00")},
        {"\\Resources", "TyrGroups", Hex("00")},
    };
    // EXPECT, not ASSERT, so that one run lists each value that differs.
    for (const auto& e : table)
        EXPECT_EQ(GetValue(e.suffix, e.name), e.bytes) << e.suffix << " " << e.name;

    // The save orders, as the values were first written.
    EXPECT_THAT(ValueNames(""), ElementsAre("Version", "TimeStampCheck", "VerboseLog"));
    EXPECT_THAT(ValueNames("\\Statistics"), ElementsAre("RefreshInterval", "AutoRefresh", "StatsStatView"));
    EXPECT_THAT(ValueNames("\\RAS"), ElementsAre("RASKeepAlive", "RASTimeout", "RASActive", "RASUseDefault",
                                                 "RASConnName", "RASUserName", "RASPassword"));
    EXPECT_THAT(ValueNames("\\Logs"),
                ElementsAre("ConnEvent", "ConnWnd", "Recycle", "MaxSize", "FileRecyle", "StatusEvent", "StatusWnd",
                            "ErrorWnd", "Enable", "ErrorEvent", "Dir"));
    EXPECT_THAT(ValueNames("\\Cache"), ElementsAre("MasterProxy", "MasterProxyPort", "DaysCached", "CachingProxy",
                                                   "CacheDir", "CacheStatView"));
    EXPECT_THAT(ValueNames("\\Resources"), ElementsAre("Default Group", "Resources", "TyrGroups"));
    // The two values are compared with each other and not with fixed bytes, so changing the
    // default records leaves this check valid, while a write that reaches only one of them fails.
    // The line above has already shown that both exist.
    EXPECT_EQ(GetValue("\\Resources", "Resources"), GetValue("\\Resources", "Default Group"));
    EXPECT_TRUE(KeyExists(Key("\\Resources\\Security")));
    // Address ranges are stored here under their group's name; with no group there is nothing to
    // write, yet the key itself must be created.
    EXPECT_THAT(ValueNames("\\Resources\\Security"), IsEmpty());
    // The loads skipped the directories (their keys were missing); setup makes the ones the
    // defaults name, as a load makes them when the key exists, and shows nothing for that.
    EXPECT_TRUE(std::filesystem::is_directory(cacheDir));
    EXPECT_TRUE(std::filesystem::is_directory(logDir));
    EXPECT_TRUE(std::filesystem::is_empty(cacheDir)) << "nothing is written into the cache";
    // The list was not cleared after the load, so finding the same two messages shows that setup
    // added none.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed())) << "the loads' messages only";
}

// A default folder that cannot be made gives the page's message 108, as at a load; the setup
// still completes and stores the value.
TEST_F(FirstRunSettingsTest, AFolderThatCannotBeMadeShowsMessage108AndSetupCompletes) {
    // A regular file takes the place of a parent folder, so creating anything below it fails. The
    // temporary stream closes at the end of this statement, and the file is therefore there before
    // setup runs.
    std::ofstream(m_dir.File("cache-home")) << "a file where the cache's parent folder would go";
    SheetSettings settings;
    // Drops the two messages of the load, leaving only what setup shows.
    m_presenter.messages.clear();
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cache directory does not exist and could be not created."));
    EXPECT_EQ(GetValue("\\Cache", "CacheDir"), Sz(m_dir.File("cache-home") + "/norvo/cache/"));
    // The failure on the cache page does not keep the logging page from making its own folder.
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("state-home") + "/norvo/logs/"));
}

TEST_F(FirstRunSettingsTest, AfterFirstRunEveryPageLoadsWithoutMessages) {
    {
        // The inner scope destroys these settings before the second set is built, so what that one
        // holds can only come from the store.
        SheetSettings first;
        ASSERT_EQ(service::InstallConfiguration(first.SetupPages()), 0);
    }
    m_presenter.messages.clear();
    SheetSettings second;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // The two directories are made when their settings load.
    EXPECT_TRUE(std::filesystem::is_directory(second.webCache.cacheDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(second.logging.directory));
}

} // namespace
} // namespace admin_test
