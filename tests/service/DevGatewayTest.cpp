// The development gateway's parts that need no process: request recognition, the statistics
// text, the settings it reads, and cache expiry.

#include "standins/gateway/DevGateway.h"

#include "standins/gateway/CacheExpiry.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"
#include "tests/common/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace {

using namespace gateway;
using testing_support::Hex;
using testing_support::TempDir;
namespace fs = std::filesystem;

// Matching is exact and case-sensitive. A proper beginning of a request, the empty text included,
// is Incomplete because more bytes may still finish it: "ST" can become STAT or STOP. Text that
// has left all three words behind, such as "stat" or "STATS", is Other.
TEST(DevGatewayTest, RecognisesTheThreeRequestsExactly) {
    const struct {
        const char* received;
        RequestKind kind;
    } cases[] = {
        {"STAT", RequestKind::Stat},       {"EXPIRE", RequestKind::Expire},        {"STOP", RequestKind::Stop},
        {"", RequestKind::Incomplete},     {"S", RequestKind::Incomplete},         {"ST", RequestKind::Incomplete},
        {"EXPI", RequestKind::Incomplete}, {"stat", RequestKind::Other},           {"STAT\r\n", RequestKind::Other},
        {"STATS", RequestKind::Other},     {"GET / HTTP/1.0", RequestKind::Other},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyRequest(c.received), c.kind) << '"' << c.received << '"';
}

TEST(DevGatewayTest, StatisticsTextNamesUptimeRequestsAndServices) {
    GatewaySettings settings;
    settings.services = store::DefaultResourceRecords();
    // 3725 seconds are 1 hour (3600), 2 minutes (120) and 5 seconds, shown as 1:02:05: the hours
    // are not padded, the minutes and seconds take two digits.
    std::string text = FormatStatistics(settings, std::chrono::seconds(3725), 7, 40001);
    EXPECT_NE(text.find("Uptime: 1:02:05\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Requests served: 7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("127.0.0.1:40001"), std::string::npos) << text;
    EXPECT_NE(text.find("Services configured: 4\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  8080 -> Any allowed:80  WWW Browser Proxy ((S)HTTP/FTP)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  7000 -> Any allowed:7000  VDO Live Proxy\n"), std::string::npos) << text;
}

// Clients take one receive of 1024 bytes, so a long list is cut with a count of what is left out.
TEST(DevGatewayTest, StatisticsTextFitsOneReceive) {
    GatewaySettings settings;
    // The host texts alone come to 256 * 200 = 51200 bytes, far beyond one reply, so the list has
    // to be cut.
    for (int i = 0; i < 256; ++i)
        settings.services.push_back({9, 10000 + i, 80, 300, 0, std::string(200, 'h')});
    std::string text = FormatStatistics(settings, std::chrono::seconds(0), 0, 1);
    EXPECT_LE(text.size(), kMaxReplyBytes);
    EXPECT_TRUE(text.ends_with(" more\n")) << text;
    std::size_t shown = 0;
    // Each listed service has one " -> " and the host text is nothing but "h", so counting the
    // arrows counts the rows. The search resumes one past the last match, or it would find the
    // same arrow forever.
    for (std::size_t at = text.find(" -> "); at != std::string::npos; at = text.find(" -> ", at + 1))
        ++shown;
    // Rows shown and rows announced as left out must add up to 256, wherever the cut falls.
    EXPECT_NE(text.find("  ... and " + std::to_string(256 - shown) + " more\n"), std::string::npos) << text;
}

class GatewaySettingsTest : public testing_support::StoreTest {};

TEST_F(GatewaySettingsTest, ReadsCacheAndServices) {
    Put("Software\\Norvo\\Gateway\\3.0\\Cache", "CacheDir", platform::REG_SZ, Hex("2F 63 2F 00")); // "/c/"
    // A DWORD is stored low byte first, so 0E 00 00 00 reads as 14.
    Put("Software\\Norvo\\Gateway\\3.0\\Cache", "DaysCached", platform::REG_DWORD, Hex("0E 00 00 00"));
    // One resource: kind 2, from 25 to 2525, time-out 120, host "mx" (length 3).
    Put("Software\\Norvo\\Gateway\\3.0\\Resources", "Resources", platform::REG_BINARY,
        Hex("02 00 00 00 19 00 00 00 DD 09 00 00 78 00 00 00 03 00 00 00 6D 78 00"));
    // The record's numbers are 32-bit, low byte first: DD 09 00 00 is 0x09DD = 2525. The host
    // length of 3 counts the closing zero byte, which must not end up in hostText.
    GatewaySettings settings = ReadGatewaySettings();
    EXPECT_EQ(settings.cacheDir, "/c/");
    EXPECT_EQ(settings.daysCached, 14);
    ASSERT_EQ(settings.services.size(), 1u);
    EXPECT_EQ(settings.services[0].fromPort, 25);
    EXPECT_EQ(settings.services[0].toPort, 2525);
    EXPECT_EQ(settings.services[0].hostText, "mx");
    EXPECT_FALSE(settings.defaultServices);
}

TEST_F(GatewaySettingsTest, MissingKeysGiveNoCacheAndTheDefaultServices) {
    GatewaySettings settings = ReadGatewaySettings();
    EXPECT_EQ(settings.cacheDir, "");
    // -1 marks a missing day count. Expiry removes nothing for it, just as for zero days, so an
    // unset value cannot empty a cache.
    EXPECT_EQ(settings.daysCached, -1);
    EXPECT_EQ(settings.services, store::DefaultResourceRecords());
    EXPECT_TRUE(settings.defaultServices);
}

class CacheExpiryTest : public ::testing::Test {
protected:
    // Puts a document into the temporary cache and dates it back by whole days. The time is set
    // after the write, since writing would make the file new again; the unnamed stream is already
    // closed by then.
    fs::path File(const fs::path& relative, int ageDays) {
        fs::path path = m_dir.Path() / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "host:80/page\r\n";
        fs::last_write_time(path, m_now - std::chrono::hours(24) * ageDays);
        return path;
    }

    TempDir m_dir;
    // One instant serves both for dating the files and as the "now" given to the expiry, so ages
    // are exact however long a test runs.
    fs::file_time_type m_now = fs::file_time_type::clock::now();
};

TEST_F(CacheExpiryTest, RemovesOnlyDocumentsOlderThanTheDays) {
    fs::path old = File("0A1B2C3D/9A2AC3BA.TYR", 21);
    fs::path oldFtp = File("11111111/22222222.FTP", 30);
    fs::path recent = File("0A1B2C3D/00000001.TYR", 19);
    fs::path index = File("!Proxy.fat", 40);           // the root's files are no documents
    fs::path note = File("0A1B2C3D/!note", 40);        // nor those beginning with "!"
    fs::path hidden = File("0A1B2C3D/.hidden", 40);    // or "."
    fs::path dotDir = File(".trash/33333333.TYR", 40); // nor host directories beginning with "."
    // With a limit of 20 days, the documents of 21 and 30 days go and the one of 19 stays. The
    // other four are 40 days old, so only their place or name can be what keeps them.
    EXPECT_EQ(ExpireCachedDocuments(m_dir.Path(), 20, m_now), 2);
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(oldFtp));
    for (const fs::path& kept : {recent, index, note, hidden, dotDir})
        EXPECT_TRUE(fs::exists(kept)) << kept;
}

TEST_F(CacheExpiryTest, ZeroDaysNeverExpires) {
    fs::path old = File("0A1B2C3D/9A2AC3BA.TYR", 400);
    EXPECT_EQ(ExpireCachedDocuments(m_dir.Path(), 0, m_now), 0);
    EXPECT_EQ(ExpireCachedDocuments(m_dir.Path(), -1, m_now), 0);
    EXPECT_TRUE(fs::exists(old));
}

TEST_F(CacheExpiryTest, LinksLeadingOutOfTheCacheAreNotFollowed) {
    TempDir elsewhere;
    fs::path outside = elsewhere.Path() / "precious.TYR";
    std::ofstream(outside) << "x";
    fs::last_write_time(outside, m_now - std::chrono::hours(24 * 100));
    // Two ways out of the cache are tried: a link in the place of a host directory, and below it a
    // link in the place of a document inside a real host directory.
    fs::create_directory_symlink(elsewhere.Path(), m_dir.Path() / "44444444");
    fs::create_directories(m_dir.Path() / "55555555");
    fs::create_symlink(outside, m_dir.Path() / "55555555" / "66666666.TYR");
    // The target is 100 days old against a limit of one day, so its age would have it removed. The
    // result of 0 shows that the links are not counted as removed documents either.
    EXPECT_EQ(ExpireCachedDocuments(m_dir.Path(), 1, m_now), 0);
    EXPECT_TRUE(fs::exists(outside));
}

TEST_F(CacheExpiryTest, MissingCacheRemovesNothing) {
    // A cache directory that does not exist is an ordinary case: the result is 0 and no exception
    // leaves the call.
    EXPECT_EQ(ExpireCachedDocuments(m_dir.Path() / "none", 1, m_now), 0);
    EXPECT_EQ(ExpireCachedDocuments("", 1, m_now), 0);
}

TEST(CacheRootPathTest, BothSeparatorsCount) {
    EXPECT_EQ(CacheRootPath("C:\\CACHE\\").string(), "C:/CACHE/");
    EXPECT_EQ(CacheRootPath("/var/cache/norvo\\sub/").string(), "/var/cache/norvo/sub/");
    // Bytes above 0x7F are taken as Windows-1252 and become UTF-8: E9 turns into C3 A9, and 80,
    // the euro sign, into E2 82 AC.
    EXPECT_EQ(CacheRootPath("/var/caf\xE9\\\x80/").string(), "/var/caf\xC3\xA9/\xE2\x82\xAC/");
}

} // namespace
