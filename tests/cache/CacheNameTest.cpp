#include "cache/CacheName.h"

#include "cache/CacheIndex.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <filesystem>

using namespace cache;

namespace {

TEST(CacheNameHash, KnownValues) {
    const struct {
        std::string_view text;
        std::uint32_t hash;
    } cases[] = {
        {"123456789", 0x74527081},
        {"abcd", 0x61626364}, // four bytes hash to themselves, big-endian
        {"/index.html", 0x9A2AC3BA},
        {"hostname", 0x22956653},
        {"hostname:8080", 0x71633D12},
        {"/pub", 0x2F707562},
        {"\xff\xfe\x80\x7f", 0xFFFE807F},
        // With four zero bytes appended the hash is the published CRC-32/BZIP2 check value.
        {std::string_view("123456789\0\0\0\0", 13), 0xFC891918},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CacheNameHash(c.text), c.hash) << c.text;
}

TEST(CacheNameHash, ShortInputReadsAsZeroPadded) {
    EXPECT_EQ(CacheNameHash("abc"), 0x61626300u);
    EXPECT_EQ(CacheNameHash(""), 0u);
}

TEST(CacheFileForUrl, NamingRule) {
    const struct {
        std::string_view root;
        std::string_view address;
        std::string_view path;
        CacheDocumentKind kind;
    } cases[] = {
        {"/c/", "http://hostname/index.html", "/c/22956653/9A2AC3BA.TYR", CacheDocumentKind::Http},
        // Port 80 shares the bare host's directory; 8080 does not.
        {"/c/", "http://hostname:80/index.html", "/c/22956653/9A2AC3BA.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname:8080/index.html", "/c/71633D12/9A2AC3BA.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname: 80/index.html", "/c/22956653/9A2AC3BA.TYR", CacheDocumentKind::Http},
        // Either default port is dropped for either scheme.
        {"/c/", "ftp://hostname:21/pub", "/c/22956653/2F707562.FTP", CacheDocumentKind::Ftp},
        {"/c/", "http://hostname:21/pub", "/c/22956653/2F707562.TYR", CacheDocumentKind::Http},
        {"/c/", "ftp://hostname:80/pub", "/c/22956653/2F707562.FTP", CacheDocumentKind::Ftp},
        // No "/": the whole rest is the host, a port stays, the path hash is 0.
        {"/c/", "http://hostname", "/c/22956653/00000000.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname:80", "/c/90C65BFA/00000000.TYR", CacheDocumentKind::Http},
        // Short paths are packed; bytes of 0x80 and above count as negative.
        {"/c/", "http://hostname/", "/c/22956653/0000002F.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname/a", "/c/22956653/0000612F.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname/ab", "/c/22956653/0062612F.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname/\x80", "/c/22956653/FFFF802F.TYR", CacheDocumentKind::Http},
        {"/c/", "http://hostname/\xff\xfe", "/c/22956653/FFFDFF2F.TYR", CacheDocumentKind::Http},
        // A host of fewer than four characters hashes to 0.
        {"/c/", "http://abc/index.html", "/c/00000000/9A2AC3BA.TYR", CacheDocumentKind::Http},
        // The scheme test is case-sensitive; anything else skips six characters as FTP.
        {"/c/", "HTTP://hostname/a", "/c/00000000/C394B502.FTP", CacheDocumentKind::Ftp},
        {"/c/", "gopher:hostname/a", "/c/F1C5C70B/0000612F.FTP", CacheDocumentKind::Ftp},
        // Items that name no document: site, root, note line, and addresses shorter than a scheme.
        {"/c/", "hostname", "/c/00000000/00000000.FTP", CacheDocumentKind::Ftp},
        {"/c/", "Cache Root", "/c/526F6F74/00000000.FTP", CacheDocumentKind::Ftp},
        {"/c/", "ftp:/", "/c/00000000/00000000.FTP", CacheDocumentKind::Ftp},
        {"/c/", "", "/c/00000000/00000000.FTP", CacheDocumentKind::Ftp},
        // The root may come with either separator, or none at its end.
        {"/c", "http://hostname/a", "/c/22956653/0000612F.TYR", CacheDocumentKind::Http},
        {"C:\\CACHE\\", "http://hostname/a", "C:/CACHE/22956653/0000612F.TYR", CacheDocumentKind::Http},
    };
    for (const auto& c : cases) {
        CacheFile file = CacheFileForUrl(c.root, c.address);
        EXPECT_EQ(file.path, c.path) << c.address;
        EXPECT_EQ(file.kind, c.kind) << c.address;
    }
}

TEST(CacheFileForUrl, LocatesFilesWhateverTheirCase) {
    testing_support::TempDir dir;
    const auto root = dir.Path().string() + "/";
    cache_fixture::WriteFile(dir.Path() / "22956653/9a2ac3ba.tyr", "hostname/index.html\r\n");
    cache_fixture::WriteFile(dir.Path() / "22956653/0000612F.TYR", "hostname/a\r\n");

    CacheFile lower = CacheFileForUrl(root, "http://hostname/index.html");
    EXPECT_EQ(LocateCacheFile(lower.path), root + "22956653/9a2ac3ba.tyr");
    CacheFile exact = CacheFileForUrl(root, "http://hostname/a");
    EXPECT_EQ(LocateCacheFile(exact.path), exact.path);
    EXPECT_EQ(LocateCacheFile(CacheFileForUrl(root, "http://hostname/b").path), std::nullopt);
    EXPECT_EQ(LocateCacheFile(CacheFileForUrl(root, "http://other.host/a").path), std::nullopt);

    // Host directory in lower case as well.
    cache_fixture::WriteFile(dir.Path() / "71633d12/9a2ac3ba.tyr", "hostname:8080/index.html\r\n");
    EXPECT_EQ(LocateCacheFile(CacheFileForUrl(root, "http://hostname:8080/index.html").path),
              root + "71633d12/9a2ac3ba.tyr");
}

TEST(CachePaths, RootsAndIndexFields) {
    EXPECT_EQ(NormalizeCacheRoot(""), "");
    EXPECT_EQ(NormalizeCacheRoot("/var/cache"), "/var/cache/");
    EXPECT_EQ(NormalizeCacheRoot("/var/cache/"), "/var/cache/");
    EXPECT_EQ(NormalizeCacheRoot("C:\\CACHE\\"), "C:/CACHE/");
    EXPECT_EQ(CacheIndexPath("/var/cache"), "/var/cache/!Proxy.fat");
    EXPECT_EQ(CacheIndexPath(""), "");

    IndexLine line = SplitIndexLine("http://hostname/a 0A1B2C3D\\0000612f.tyr\r\n");
    EXPECT_EQ(line.address, "http://hostname/a");
    EXPECT_EQ(line.file, "0A1B2C3D\\0000612f.tyr");
    EXPECT_EQ(IndexFilePath("/c", line.file), "/c/0A1B2C3D/0000612f.tyr");
    EXPECT_EQ(SplitIndexLine("Partial.Cache.displayed. \r\n").address, "Partial.Cache.displayed.");

    EXPECT_EQ(SchemeForFileName("9a2ac3ba.tyr"), "http://");
    EXPECT_EQ(SchemeForFileName("9a2ac3ba.ftp"), "ftp://");
    EXPECT_EQ(SchemeForFileName("short.tyr"), "ftp://");
}

} // namespace
