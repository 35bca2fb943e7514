// The Logging page's settings without a window: the "\Logs" values and the log directory.

#include "settings/LoggingSettings.h"

#include "settings/CacheSettings.h"
#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;

class LoggingSettingsTest : public AdminTest {};

TEST_F(LoggingSettingsTest, LoggingFallsBackPerValueAndShowsMessage104PerGroup) {
    const std::string dir = m_dir.File("logs") + "/";
    PutSz("\\Logs", "Dir", dir);
    PutDword("\\Logs", "Recycle", 7);
    PutDword("\\Logs", "Enable", 1);
    PutDword("\\Logs", "ErrorWnd", 1);
    LoggingSettings l;
    // FileRecyle, MaxSize and four message values are missing: one 104 for each group.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed()));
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

TEST_F(LoggingSettingsTest, LoggingDirectoryThatCannotBeMadeShowsMessage108) {
    std::ofstream(m_dir.File("file")) << "x";
    PutSz("\\Logs", "Dir", m_dir.File("file") + "/logs/");
    for (const char* name : {"Enable", "FileRecyle", "Recycle", "MaxSize", "StatusWnd", "StatusEvent", "ErrorWnd",
                             "ErrorEvent", "ConnWnd", "ConnEvent"})
        PutDword("\\Logs", name, 1);
    LoggingSettings l;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cache directory does not exist and could be not created."));
    EXPECT_EQ(l.directory, m_dir.File("file") + "/logs/");
}

// A stored folder with a non-ASCII name is created under the name the user typed.
TEST_F(LoggingSettingsTest, StoredFoldersAreCreatedWithTheirUnicodeNames) {
    PutSz("\\Logs", "Dir",
          m_dir.File("Journ\xE9"
                     "es") +
              "/");
    PutSz("\\Cache", "CacheDir", m_dir.File("Cach\xE9 \x80") + "/");
    LoggingSettings l;
    CacheSettings c;
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("Journ\xC3\xA9"
                                                         "es")));
    EXPECT_TRUE(std::filesystem::is_directory(m_dir.File("Cach\xC3\xA9 \xE2\x82\xAC")));
    EXPECT_EQ(c.cacheDirectory, m_dir.File("Cach\xE9 \x80") + "/"); // the setting keeps its stored bytes
}

} // namespace
} // namespace admin_test
