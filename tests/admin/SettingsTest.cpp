// The pages' settings without windows: defaults, the load patterns with their messages and
// fall-backs, and the save orders and byte layouts.

#include "admin/settings/SheetSettings.h"
#include "service/FirstTimeSetup.h"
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

// Runs the settings structs against a temporary store, with message boxes replaced by a recording
// presenter. Constructing a settings object performs its load, so each test puts its values into
// the store first, then constructs the object and compares its fields and the texts in
// m_presenter. Saves are checked from the other side, by reading the raw bytes and the value names
// back from the store. The store starts without the configuration's root key, so a test that needs
// a key has to put a value, create the key or run the first-run setup.
class SettingsTest : public AdminTest {};

// --- First run ---

TEST_F(SettingsTest, EmptyStoreLoadsDefaultsWithMessage104FromInternetConnectionAndLoggingOnly) {
    // One construction loads all the pages. ElementsAre fixes the number of messages as well as
    // their text, so a page that began to report on an empty store would fail here.
    SheetSettings settings;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed()));
    EXPECT_EQ(settings.general.version, "3.0");
    EXPECT_EQ(settings.statistics.refreshInterval, 5);
    EXPECT_EQ(settings.internetConnection.hangUpSeconds, 600u);
    EXPECT_EQ(settings.logging.statusWnd, 1u);
    EXPECT_EQ(settings.webCache.daysCached, 20);
    EXPECT_EQ(settings.resources.list.Records().size(), 4u);
    EXPECT_EQ(settings.allowedConnections.groups.Count(), 0u);
}

TEST_F(SettingsTest, FirstRunSetupWritesEveryPagesDefaults) {
    SheetSettings settings;
    // The pages built on the empty store hold their defaults, and setup saves those. An ASSERT,
    // because after a failed setup every row of the table would fail as well.
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);

    struct Expected {
        std::string suffix, name;
        std::vector<std::uint8_t> bytes;
    };
    // Both defaults end in a separator. That matters when they are loaded later, since
    // EnsureDirectory creates only the levels that a separator follows.
    const std::string cacheDir = m_dir.File("cache-home") + "/norvo/cache/";
    const std::string logDir = m_dir.File("state-home") + "/norvo/logs/";
    // Numbers are four bytes, lowest first: 600 seconds is 0x258 and is stored as 58 02 00 00,
    // port 8080 is 0x1F90 and is stored as 90 1F 00 00. Texts carry their closing zero byte, so
    // "3.0" takes four bytes and an empty text is the single byte 00.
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
    for (const auto& e : table)
        EXPECT_EQ(GetValue(e.suffix, e.name), e.bytes) << e.suffix << " " << e.name;

    // The save orders, as the values were first written.
    EXPECT_THAT(ValueNames(""), ElementsAre("Version", "TimeStampCheck", "VerboseLog"));
    // ElementsAre compares positions too, so two swapped writes fail here even when every value is
    // right.
    EXPECT_THAT(ValueNames("\\Statistics"), ElementsAre("RefreshInterval", "AutoRefresh", "StatsStatView"));
    EXPECT_THAT(ValueNames("\\RAS"), ElementsAre("RASKeepAlive", "RASTimeout", "RASActive", "RASUseDefault",
                                                 "RASConnName", "RASUserName", "RASPassword"));
    EXPECT_THAT(ValueNames("\\Logs"),
                ElementsAre("ConnEvent", "ConnWnd", "Recycle", "MaxSize", "FileRecyle", "StatusEvent", "StatusWnd",
                            "ErrorWnd", "Enable", "ErrorEvent", "Dir"));
    EXPECT_THAT(ValueNames("\\Cache"), ElementsAre("MasterProxy", "MasterProxyPort", "DaysCached", "CachingProxy",
                                                   "CacheDir", "CacheStatView"));
    // "TyrGroups" stands last because the resources are saved before the groups, which write it
    // into the same key.
    EXPECT_THAT(ValueNames("\\Resources"), ElementsAre("Default Group", "Resources", "TyrGroups"));
    EXPECT_EQ(GetValue("\\Resources", "Resources"), GetValue("\\Resources", "Default Group"));
    // The key is made although there are no groups to put in it, so it has to exist and be empty.
    EXPECT_TRUE(KeyExists(Key("\\Resources\\Security")));
    EXPECT_THAT(ValueNames("\\Resources\\Security"), IsEmpty());
    // Setup writes; it creates no directory (the loads that would were skipped on a first run).
    EXPECT_FALSE(std::filesystem::exists(cacheDir));
    EXPECT_FALSE(std::filesystem::exists(logDir));
}

TEST_F(SettingsTest, AfterFirstRunEveryPageLoadsWithoutMessages) {
    {
        // The inner scope ends the first object before the second loads, so the second can take
        // its values only from the store.
        SheetSettings first;
        ASSERT_EQ(service::InstallConfiguration(first.SetupPages()), 0);
    }
    // Loading from the empty store has already recorded two messages. Without this they would be
    // counted against the second load.
    m_presenter.messages.clear();
    SheetSettings second;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // The two directories are made when their settings load.
    EXPECT_TRUE(std::filesystem::is_directory(second.webCache.cacheDirectory));
    EXPECT_TRUE(std::filesystem::is_directory(second.logging.directory));
}

// --- General ---

TEST_F(SettingsTest, GeneralMissingVersionResetsBothFlagsWithMessage104) {
    // Both flags are stored as 1, the opposite of their default, so the zeros below prove a reset
    // and not merely an absent value.
    PutDword("", "TimeStampCheck", 1);
    PutDword("", "VerboseLog", 1);
    GeneralSettings general;
    EXPECT_EQ(general.timestampCheck, 0u);
    EXPECT_EQ(general.verboseLog, 0u);
    EXPECT_EQ(general.version, "3.0");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
}

TEST_F(SettingsTest, GeneralKeepsVerboseLogThroughSaves) {
    // "2.9" differs from the default "3.0", so a save that wrote the default version over the
    // stored one would show.
    PutSz("", "Version", "2.9");
    PutDword("", "TimeStampCheck", 1);
    PutDword("", "VerboseLog", 1);
    // Each round loads into a new object and saves it again. A flag that is lost in either
    // direction comes back as 0 in the next round.
    for (int i = 0; i < 3; ++i) {
        GeneralSettings general;
        EXPECT_EQ(general.verboseLog, 1u);
        EXPECT_TRUE(general.SaveSettings());
    }
    EXPECT_EQ(GetValue("", "VerboseLog"), Dword(1));
    EXPECT_EQ(GetValue("", "Version"), Sz("2.9"));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

TEST_F(SettingsTest, GeneralSaveFailsWithoutItsKey) {
    GeneralSettings general;
    // A save does not create a missing key. It returns false and leaves the store as it was;
    // making the keys is left to setup.
    EXPECT_FALSE(general.SaveSettings());
    EXPECT_FALSE(KeyExists(kRoot));
}

// --- Statistics ---

TEST_F(SettingsTest, StatisticsLoadCases) {
    // An empty optional leaves that value out of the store for the case.
    struct Case {
        const char* name;
        std::optional<std::uint32_t> autoRefresh, interval, view;
        std::uint32_t expectAuto;
        std::int32_t expectInterval;
        std::uint32_t expectView;
        bool message;
    };
    // The three values stand or fall together: with only "AutoRefresh" missing, the stored
    // interval 30 and view 1 are dropped for 5 and 0, with one message. A stored 0xFFFFFFFF, which
    // is -1, counts as missing and has the same effect, while -7 is loaded unchanged because the
    // load does not check the range.
    const Case cases[] = {
        {"all present", 1, 30, 1, 1, 30, 1, false},
        {"AutoRefresh missing", std::nullopt, 30, 1, 0, 5, 0, true},
        {"StatsStatView missing", 1, 30, std::nullopt, 0, 5, 0, true},
        {"interval stored as -1 reads as missing", 1, 0xFFFFFFFFu, 1, 0, 5, 0, true},
        {"negative interval", 1, static_cast<std::uint32_t>(-7), 0, 1, -7, 0, false},
    };
    for (const auto& c : cases) {
        // Values left by the previous case would fill in what this case means to be missing.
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

TEST_F(SettingsTest, StatisticsWithoutSubkeyKeepsDefaultsSilently) {
    // A missing subkey is not reported, unlike a subkey that lacks one of its values. The save
    // below then fails, since there is no key to write to.
    StatisticsSettings s;
    EXPECT_EQ(s.autoRefresh, 0u);
    EXPECT_EQ(s.refreshInterval, 5);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_FALSE(s.SaveSettings());
}

TEST_F(SettingsTest, RefreshPeriodFollowsTheInterval) {
    // Seconds become milliseconds after being held between 1 and 36276: 5 gives 5000, -3 is raised
    // to 1 and gives 1000, and 2147483647 is lowered to 36276 and gives 36276000.
    EXPECT_EQ(RefreshPeriodMs(5), 5000u);
    EXPECT_EQ(RefreshPeriodMs(36276), 36276000u);
    EXPECT_EQ(RefreshPeriodMs(-3), 1000u);
    EXPECT_EQ(RefreshPeriodMs(0), 1000u);              // never a timer without pause
    EXPECT_EQ(RefreshPeriodMs(2147483647), 36276000u); // never an overflowing period
}

// --- Internet Connection ---

TEST_F(SettingsTest, DialingLoadsStoredValues) {
    // A stored 0 is a value of its own. It must load as 0 without a message and not be taken for a
    // missing value, which would give 600.
    PutDword("\\RAS", "RASTimeout", 0);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    // Stored as 1 so that the 0 expected below shows that the load ignores it.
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
    // The 900 must not reach the store: with the flag cleared, the save writes 0 whatever the
    // seconds field holds.
    d.hangUpSeconds = 900;
    EXPECT_TRUE(d.SaveSettings());
    EXPECT_EQ(GetValue("\\RAS", "RASTimeout"), Dword(0));
    EXPECT_EQ(GetValue("\\RAS", "RASUseDefault"), Dword(0));
}

TEST_F(SettingsTest, DialingWithOneTextMissingResetsTheNumbers) {
    PutDword("\\RAS", "RASTimeout", 300);
    PutDword("\\RAS", "RASKeepAlive", 1);
    PutDword("\\RAS", "RASActive", 1);
    PutSz("\\RAS", "RASConnName", "ISP");
    PutSz("\\RAS", "RASUserName", "me");
    // Only "RASPassword" is missing. That is enough to put all three numbers back to 600, 0 and 0,
    // although each was stored, while the connection name that could be read is kept. It still
    // makes only one message.
    DialingSettings d;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_EQ(d.hangUpSeconds, 600u);
    EXPECT_EQ(d.keepConnectionOpen, 0u);
    EXPECT_EQ(d.connectUsingRas, 0u);
    EXPECT_EQ(d.connectionName, "ISP");
}

// --- Logging ---

TEST_F(SettingsTest, LoggingFallsBackPerValueAndShowsMessage104PerGroup) {
    const std::string dir = m_dir.File("logs") + "/";
    PutSz("\\Logs", "Dir", dir);
    PutDword("\\Logs", "Recycle", 7);
    PutDword("\\Logs", "Enable", 1);
    PutDword("\\Logs", "ErrorWnd", 1);
    LoggingSettings l;
    // FileRecyle, MaxSize and four message values are missing: one 104 for each group.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed()));
    // A value that was found survives the lack of its neighbours, unlike on the statistics page.
    // The 7 also shows that the number is neither reduced to 0 or 1 on loading nor on the save
    // below.
    EXPECT_EQ(l.recycle, 7u);
    EXPECT_EQ(l.enable, 1u);
    EXPECT_EQ(l.maxSize, 5);
    EXPECT_EQ(l.errorWnd, 1u);
    EXPECT_EQ(l.statusWnd, 1u);
    EXPECT_EQ(l.directory, dir);
    EXPECT_TRUE(std::filesystem::is_directory(dir));
    EXPECT_TRUE(l.SaveSettings());
    EXPECT_EQ(GetValue("\\Logs", "Recycle"), Dword(7));
}

TEST_F(SettingsTest, LoggingDirectoryThatCannotBeMadeShowsMessage108) {
    // An ordinary file stands where a parent folder is needed, so creating the folder fails
    // whatever rights the test runs with.
    std::ofstream(m_dir.File("file")) << "x";
    PutSz("\\Logs", "Dir", m_dir.File("file") + "/logs/");
    // All ten numbers are stored, so that no message 104 joins the one about the directory.
    for (const char* name : {"Enable", "FileRecyle", "Recycle", "MaxSize", "StatusWnd", "StatusEvent", "ErrorWnd",
                             "ErrorEvent", "ConnWnd", "ConnEvent"})
        PutDword("\\Logs", name, 1);
    LoggingSettings l;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cache directory does not exist and could be not created."));
    // The failure changes nothing in the setting: the stored path stays and is not replaced by the
    // default.
    EXPECT_EQ(l.directory, m_dir.File("file") + "/logs/");
}

// A stored folder with a non-ASCII name is created under the name the user typed.
TEST_F(SettingsTest, StoredFoldersAreCreatedWithTheirUnicodeNames) {
    // The text is split after \xE9 because a hex escape takes in every hex digit that follows, and
    // the "e" of "es" is one.
    PutSz("\\Logs", "Dir",
          m_dir.File("Journ\xE9"
                     "es") +
              "/");
    // The byte 0x80 is the euro sign in Windows-1252 but a control character in Latin-1, so this
    // name tells the two conversions apart. The folder expected below has it as the UTF-8 bytes E2
    // 82 AC.
    PutSz("\\Cache", "CacheDir", m_dir.File("Cach\xE9 \x80") + "/");
    LoggingSettings l;
    CacheSettings c;
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("Journ\xC3\xA9"
                                                         "es")));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("Cach\xC3\xA9 \xE2\x82\xAC")));
    EXPECT_EQ(c.cacheDirectory, m_dir.File("Cach\xE9 \x80") + "/"); // the setting keeps its stored bytes
}

// --- Web Cache ---

TEST_F(SettingsTest, CacheWithoutSubkeyKeepsDefaultsSilently) {
    CacheSettings c;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.masterProxyPort, 8080u);
    EXPECT_FALSE(c.channelingEnabled);
    // The default folder is only named, not made, when there is no subkey to load from.
    EXPECT_FALSE(std::filesystem::exists(c.cacheDirectory));
}

TEST_F(SettingsTest, CacheLackingDaysCachedShowsMessage104OnceAndTheDefault) {
    const std::string dir = m_dir.File("proxycache") + "/";
    PutSz("\\Cache", "CacheDir", dir);
    PutSz("\\Cache", "MasterProxy", "upstream");
    PutDword("\\Cache", "MasterProxyPort", 3128);
    PutDword("\\Cache", "CachingProxy", 0);
    PutDword("\\Cache", "CacheStatView", 0);
    // Only "DaysCached" is missing, and only it falls back. The stored 0 for "CachingProxy" and
    // port 3128 both differ from their defaults, 1 and 8080, so they prove that the other values
    // are kept.
    CacheSettings c;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.cachingProxy, 0u);
    EXPECT_EQ(c.masterProxyPort, 3128u);
    // This flag is on with the stored proxy "upstream" and off in the test above, where no proxy
    // is stored.
    EXPECT_TRUE(c.channelingEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(dir));

    // Expiring switched off stores 0 days, whatever the field held.
    c.expireEnabled = false;
    EXPECT_TRUE(c.SaveSettings());
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(0));
}

// --- Allowed Connections and Resources ---

TEST_F(SettingsTest, GroupsOnAnEmptyStoreSaveASingleZeroByte) {
    // Both keys are made by hand and left without values, so the load finds no groups.
    store::CreateConfigKey(store::kResourcesSuffix);
    store::CreateConfigKey(store::kSecuritySuffix);
    GroupsSettings g;
    EXPECT_TRUE(g.SaveSettings());
    // No groups are saved as an empty text, the same single byte that setup writes.
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), Hex("00"));
}

TEST_F(SettingsTest, ResourcesSaveWritesDefaultGroupThenResources) {
    store::CreateConfigKey(store::kResourcesSuffix);
    ResourcesSettings r;
    EXPECT_TRUE(r.SaveSettings());
    // "TyrGroups" must not appear: it shares the key but is written by GroupsSettings alone.
    EXPECT_THAT(ValueNames("\\Resources"), ElementsAre("Default Group", "Resources"));
}

} // namespace
} // namespace admin_test
