// The commands on one document without a window: which addresses Open hands on, what Remove
// deletes, and what Properties reads or reports.

#include "cache/CacheEntry.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <filesystem>

using namespace cache;
using cache_fixture::WriteFile;

namespace {

namespace fs = std::filesystem;

TEST(CacheEntry, OnlyWebAndFtpAddressesAreOpened) {
    const struct {
        std::string_view address;
        bool openable;
    } cases[] = {
        {"http://hostname/index.html", true},
        {"HTTP://HOSTNAME/", true},
        {"ftp://ftp.site.org/pub/file.txt", true},
        {"Ftp://x", true},
        {"http://", true},
        {"https://hostname/", false},
        {"http:/hostname/", false},
        {"http:hostname", false},
        {" http://hostname/", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"Refersh.operation.did.not.complete.", false},
        {"hostname", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsOpenableCacheAddress(c.address), c.openable) << c.address;
}

// The steps build on one another: each removal leaves the folder as the next check needs it.
TEST(CacheEntry, RemoveDeletesOnlyTheDocumentsRegularFile) {
    testing_support::TempDir dir;
    const std::string root = dir.Path().string() + "/";
    // The naming rule gives 22956653/9A2AC3BA.TYR for this address, so the lower-case name on disk
    // is found only by a search that ignores case.
    WriteFile(dir.Path() / "22956653/9a2ac3ba.tyr", "hostname/index.html\r\n");
    WriteFile(dir.Path() / "22956653/0000612F.TYR", "hostname/a\r\n");

    EXPECT_TRUE(RemoveCacheEntry(root, "http://hostname/index.html")) << "found whatever its letter case";
    EXPECT_FALSE(fs::exists(dir.Path() / "22956653/9a2ac3ba.tyr"));
    EXPECT_TRUE(fs::exists(dir.Path() / "22956653/0000612F.TYR")) << "the other document stays";
    EXPECT_FALSE(RemoveCacheEntry(root, "http://hostname/index.html")) << "already gone";
    EXPECT_FALSE(RemoveCacheEntry(root, "hostname")) << "a site has no file";

    // A link in the document's place goes nowhere and stays; so does a folder.
    WriteFile(dir.Path() / "outside.txt", "keep\r\n");
    // The name is free only because the first removal succeeded; create_symlink throws if it is
    // taken.
    fs::create_symlink(dir.Path() / "outside.txt", dir.Path() / "22956653/9A2AC3BA.TYR");
    EXPECT_FALSE(RemoveCacheEntry(root, "http://hostname/index.html"));
    // is_symlink looks at the link itself, whereas exists would follow it to outside.txt.
    EXPECT_TRUE(fs::is_symlink(dir.Path() / "22956653/9A2AC3BA.TYR"));
    EXPECT_EQ(cache_fixture::ReadFile(dir.Path() / "outside.txt"), "keep\r\n");
    // The regular file must go first, since no folder can be made under a name in use. The new
    // folder is empty, which a plain fs::remove would delete, so the check on the file's type is
    // really put to the test.
    fs::remove(dir.Path() / "22956653/0000612F.TYR");
    fs::create_directories(dir.Path() / "22956653/0000612F.TYR");
    EXPECT_FALSE(RemoveCacheEntry(root, "http://hostname/a"));
    EXPECT_TRUE(fs::is_directory(dir.Path() / "22956653/0000612F.TYR"));
}

TEST(CacheEntry, StoredRootTextReachesTheFileSystemsName) {
    // The root is stored text (Windows-1252): "\xE9" is the folder "é" on disk.
    testing_support::TempDir dir;
    // The slash also ends the escape: a hex digit straight after E9 would be read as part of it.
    const std::string storedRoot = dir.Path().string() + "/cach\xE9/";
    // C3 A9 is the same letter in UTF-8.
    WriteFile(dir.Path() / "cach\xC3\xA9/22956653/0000612F.TYR", "hostname/a\r\nContent-Type: text/plain\r\n\r\n");

    CacheEntryProperties properties = ReadCacheEntryProperties(storedRoot, "http://hostname/a");
    ASSERT_TRUE(properties.header);
    EXPECT_EQ(properties.header->mimeType, "text/plain");
    EXPECT_TRUE(RemoveCacheEntry(storedRoot, "http://hostname/a"));
    EXPECT_FALSE(fs::exists(dir.Path() / "cach\xC3\xA9/22956653/0000612F.TYR"));
}

TEST(CacheEntry, PropertiesReadTheStoredHeaderOrSayWhichFileFailed) {
    testing_support::TempDir dir;
    const std::string root = dir.Path().string() + "/";
    // The port counts towards the folder: hostname:8080 gives 71633d12 where hostname gives
    // 22956653, while the same path keeps the file name 9a2ac3ba.
    WriteFile(dir.Path() / "71633d12/9a2ac3ba.tyr",
              "hostname:8080/index.html\r\nDate: Mon, 01 Jan 1996 00:00:00 GMT\r\nContent-Type: text/html\r\n"
              "Content-Length: 1234\r\n\r\n<html>");
    // On Linux a folder can be opened for reading, so a successful open alone does not prove a
    // document.
    fs::create_directories(dir.Path() / "22956653/0000612F.TYR");

    CacheEntryProperties read = ReadCacheEntryProperties(root, "http://hostname:8080/index.html");
    ASSERT_TRUE(read.header);
    EXPECT_EQ(read.header->date, "Mon, 01 Jan 1996 00:00:00 GMT");
    EXPECT_EQ(read.header->mimeType, "text/html");
    // The size is the text of Content-Length, not a measurement: the stored body is only the 6
    // bytes of <html>.
    EXPECT_EQ(read.header->size, "1234");
    EXPECT_EQ(read.failure, "");

    const struct {
        const char* name;
        std::string_view address;
        std::string file;
    } failures[] = {
        {"no such document", "http://hostname/index.html", "22956653/9A2AC3BA.TYR"},
        {"a folder in the document's place", "http://hostname/a", "22956653/0000612F.TYR"},
    };
    for (const auto& f : failures) {
        CacheEntryProperties properties = ReadCacheEntryProperties(root, f.address);
        EXPECT_FALSE(properties.header) << f.name;
        // The message gives the name the rule derives, in capitals, even though no such file was
        // found.
        EXPECT_EQ(properties.failure, "Cannot open file " + root + f.file + " from the cache.") << f.name;
    }
}

} // namespace
