// The Web Cache page's settings without a window: the "\Cache" values, the cache directory,
// "Default" and the rules of which controls are enabled.

#include "settings/CacheSettings.h"

#include "settings/EnsureDirectory.h"
#include "settings/LoadReport.h"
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

// Exercises the cache settings as plain objects: a test stores values under "\Cache" or sets
// fields, calls one operation, then checks the fields, the stored values and the messages the
// presenter collected. Constructing CacheSettings is what loads, so stored values have to be in
// place before the object is made. SaveSettings carries the fields back to the store. The enabling
// rules are checked apart from that, as a function of an event, the ticked boxes and the settings,
// whose result is turned into a short string of signs for comparison.
class CacheSettingsTest : public AdminTest {};

TEST_F(CacheSettingsTest, CacheWithoutSubkeyKeepsDefaultsSilently) {
    CacheSettings c;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.masterProxyPort, 8080u);
    EXPECT_FALSE(c.channelingEnabled);
    // With nothing stored, loading only names the default directory and does not create it; a
    // stored directory does exist once loading is done, as the next test shows.
    EXPECT_FALSE(std::filesystem::exists(c.cacheDirectory));
}

// One missing value costs only itself: the port stays 3128 and caching stays 0 as stored, while
// the days fall back to 20.
TEST_F(CacheSettingsTest, CacheLackingDaysCachedShowsMessage104OnceAndTheDefault) {
    const std::string dir = m_dir.File("proxycache") + "/";
    PutSz("\\Cache", "CacheDir", dir);
    PutSz("\\Cache", "MasterProxy", "upstream");
    PutDword("\\Cache", "MasterProxyPort", 3128);
    PutDword("\\Cache", "CachingProxy", 0);
    PutDword("\\Cache", "CacheStatView", 0);
    CacheSettings c;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.cachingProxy, 0u);
    EXPECT_EQ(c.masterProxyPort, 3128u);
    // No value stored above is a channeling switch, so the flag has to be derived from the others
    // while loading.
    EXPECT_TRUE(c.channelingEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(dir));

    // Expiring switched off stores 0 days, whatever the field held.
    c.expireEnabled = false;
    // The field still holds 20 at this point, so the 0 found in the store can only come from the
    // cleared expireEnabled.
    EXPECT_TRUE(c.SaveSettings());
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(0));
}

TEST_F(CacheSettingsTest, DefaultRestoresEverythingButExpiring) {
    LoadReport report;
    CacheSettings c(&report);
    c.cacheDirectory = "/elsewhere/";
    c.daysCached = 3;
    c.cachingProxy = 0;
    c.masterProxy = "upstream";
    c.masterProxyPort = 3128;
    c.channelingEnabled = true;
    c.expireEnabled = false;
    c.cacheStatView = 1;
    c.RestoreDefaults();
    // Nothing is stored in this test, so a freshly loaded object supplies the default directory
    // without the path being written out here.
    EXPECT_EQ(c.cacheDirectory, CacheSettings(&report).cacheDirectory);
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.cachingProxy, 1u);
    EXPECT_EQ(c.masterProxy, "");
    EXPECT_EQ(c.masterProxyPort, 8080u);
    EXPECT_FALSE(c.channelingEnabled);
    EXPECT_FALSE(c.expireEnabled) << "the box keeps its state";
    EXPECT_EQ(c.cacheStatView, 1u) << "not a setting of the page's controls";
}

TEST_F(CacheSettingsTest, ExpiringFollowsTheStoredDays) {
    LoadReport report;
    CacheSettings c(&report);
    for (std::int32_t days : {0, 1, 20, 32672}) {
        c.daysCached = days;
        // For 20 days the box starts cleared and must become ticked; for 0 it starts ticked and
        // must become cleared. A call that did nothing would fail in every round.
        c.expireEnabled = days == 0; // the opposite first
        c.ApplyStoredDays();
        EXPECT_EQ(c.expireEnabled, days != 0) << days;
    }
}

TEST_F(CacheSettingsTest, TheActivationShowsTheBrowseDisplayWhichAloneTakesTheBrowsersCommands) {
    LoadReport report;
    CacheSettings c(&report);
    c.cacheStatView = 1;
    EXPECT_FALSE(c.BrowserTakesCommands()) << "the stats display";
    c.daysCached = 0;
    // Deliberately at odds with the 0 days above, so that the activation has something to correct.
    c.expireEnabled = true;
    c.ApplyActivation();
    EXPECT_EQ(c.cacheStatView, 0u);
    EXPECT_TRUE(c.BrowserTakesCommands());
    EXPECT_FALSE(c.expireEnabled) << "expiring follows the stored days";
}

TEST_F(CacheSettingsTest, DefaultTakesExpiringAsTheBoxShowsIt) {
    LoadReport report;
    for (bool ticked : {false, true}) {
        CacheSettings c(&report);
        c.daysCached = 3;
        // The field starts opposite to the argument. RestoreDefaults leaves expireEnabled alone,
        // so the final state must come from the value passed to DefaultPressed.
        c.expireEnabled = !ticked;
        c.DefaultPressed(ticked);
        EXPECT_EQ(c.expireEnabled, ticked);
        EXPECT_EQ(c.daysCached, 20) << "the defaults restored";
    }
}

TEST_F(CacheSettingsTest, TheDirectoryTextGetsItsSeparatorAndIsMadeOrMessage108) {
    LoadReport report;
    CacheSettings c(&report);
    const struct {
        const char* text;
        const char* normal;
    } cases[] = {
        {"/srv/cache", "/srv/cache/"},
        {"C:\\Cache", "C:\\Cache\\"},
        {"/srv/cache/", "/srv/cache/"},
    };
    for (const auto& c2 : cases) {
        // Reset in each round to reveal whether the call wrote the field: "/srv/cache" gains a
        // slash and replaces "/kept/", while "/srv/cache/" comes back unchanged and leaves
        // "/kept/" in place.
        c.cacheDirectory = "/kept/";
        EXPECT_EQ(c.TakeDirectoryText(c2.text), c2.normal) << c2.text;
        // Only a text the separator changed becomes the directory; the exchange takes the others.
        EXPECT_EQ(c.cacheDirectory, std::string(c2.text) == c2.normal ? "/kept/" : c2.normal) << c2.text;
    }

    EXPECT_TRUE(MakeDirectory(m_dir.File("made") + "/"));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("made")));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // A plain file in the place of a parent directory makes creation fail whatever rights the test
    // runs with.
    std::ofstream(m_dir.File("file")) << "x";
    EXPECT_FALSE(MakeDirectory(m_dir.File("file") + "/cache/"));
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cache directory does not exist and could be not created."));
}

/// The expiry box, the days, the directory, the master proxy, the port, "Expire Cache", "Default".
std::string Shown(const CacheEnables& e) {
    // The order here fixes the position of each sign: "+" enables, "-" disables and "." leaves the
    // control as it is. So ".++--+-" leaves the expiry box alone, enables days, directory and
    // "Expire Cache", and disables master proxy, port and "Default".
    return EnablesText({e.expire, e.days, e.directory, e.masterProxy, e.port, e.expireCache, e.restore});
}

TEST_F(CacheSettingsTest, WhatEachEventEnables) {
    LoadReport report;
    const CacheSettings defaults(&report);
    // Each copy differs from the defaults in one field, which is enough for the activation to
    // enable "Default". An unticked expiry box with the default days is not.
    CacheSettings zeroDays = defaults;
    zeroDays.daysCached = 0;
    CacheSettings otherPort = defaults;
    otherPort.masterProxyPort = 3128;

    using E = CacheEvent;
    const struct {
        const char* what;
        CacheEvent event;
        CacheChecks checks; // caching, expire, channeling
        // A reference, so the rows share the three objects above, which must outlive the table.
        const CacheSettings& settings;
        const char* enables;
    } cases[] = {
        {"shown with the defaults", E::Activated, {true, true, false}, defaults, ".++--+-"},
        {"shown, expiry off does not count", E::Activated, {true, false, false}, defaults, ".++--+-"},
        {"shown with channeling", E::Activated, {true, true, true}, defaults, ".++++++"},
        {"shown without caching", E::Activated, {false, true, false}, defaults, ".-----+"},
        {"shown with 0 days", E::Activated, {true, false, false}, zeroDays, ".++--++"},
        {"shown with another port", E::Activated, {true, true, false}, otherPort, ".++--++"},
        {"caching ticked: Expire Cache stays as it is", E::CachingClicked, {true, true, false}, defaults, "+++...+"},
        {"caching unticked", E::CachingClicked, {false, true, true}, defaults, "---..-+"},
        {"expiry ticked", E::ExpireClicked, {true, true, false}, defaults, ".+...++"},
        {"expiry unticked", E::ExpireClicked, {true, false, false}, defaults, ".-...-+"},
        {"channeling ticked", E::ChannelingClicked, {true, true, true}, defaults, "...++.+"},
        {"channeling unticked", E::ChannelingClicked, {false, true, false}, defaults, "...--.+"},
        {"a field edited", E::FieldEdited, {false, false, false}, defaults, "......+"},
        {"defaults restored", E::DefaultsRestored, {true, false, false}, defaults, "+++--.-"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shown(CacheEnablesAfter(c.event, c.checks, c.settings)), c.enables) << c.what;
}

} // namespace
} // namespace admin_test
