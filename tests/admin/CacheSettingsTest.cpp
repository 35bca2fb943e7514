// The Web Cache page's settings without a window: the "\Cache" values and the cache directory.

#include "admin/settings/CacheSettings.h"

#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Builds CacheSettings objects on the test store and checks what they load, what they save, what
// restoring the defaults leaves alone and which controls a page event switches. The first two
// cases construct without a LoadReport and read the messages from the presenter; the others pass a
// report, because messages are not their subject. The enabling rules need no window: a table feeds
// CacheEnablesAfter with an event, the box states and the settings, and compares one string of
// marks.
class CacheSettingsTest : public AdminTest {};

TEST_F(CacheSettingsTest, CacheWithoutSubkeyKeepsDefaultsSilently) {
    CacheSettings c;
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(c.daysCached, 20);
    EXPECT_EQ(c.masterProxyPort, 8080u);
    EXPECT_FALSE(c.channelingEnabled);
    // Loading without a "\Cache" key must not create the default directory on disk. The next case
    // expects the opposite for a directory that is stored.
    EXPECT_FALSE(std::filesystem::exists(c.cacheDirectory));
}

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
    // No channeling value is written above. The flag comes out true with a stored master proxy,
    // and false in the case before, where there is none.
    EXPECT_TRUE(c.channelingEnabled);
    EXPECT_TRUE(std::filesystem::is_directory(dir));

    // Expiring switched off stores 0 days, whatever the field held.
    c.expireEnabled = false;
    EXPECT_TRUE(c.SaveSettings());
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(0));
}

} // namespace
} // namespace admin_test
