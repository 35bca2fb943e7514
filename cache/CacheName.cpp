#include "cache/CacheName.h"

#include "platform/Text.h"

#include <array>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace cache {
namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r & 0x80000000u) != 0 ? (r << 1) ^ 0x04C11DB7u : r << 1;
        table[i] = r;
    }
    return table;
}

// Built once, at compile time, and only read afterwards, so every thread may share it.
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();

// Paths of up to three bytes are packed rather than hashed, each byte taken as signed.
std::uint32_t PackShortPath(std::string_view path) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < path.size() && i < 3; ++i) {
        auto byte = static_cast<std::int32_t>(static_cast<signed char>(path[i]));
        value += static_cast<std::uint32_t>(byte) << (8 * i);
    }
    return value;
}

void AppendHex8(std::string& out, std::uint32_t value) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08X", value);
    out.append(digits, 8);
}

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};

// The entry of `dir` whose name equals `name` but for letter case; the byte-wise smallest one
// when several do, so that the answer does not depend on the listing order.
std::optional<std::string> FindNoCase(const std::string& dir, std::string_view name) {
    std::unique_ptr<DIR, DirCloser> d(opendir(dir.empty() ? "." : dir.c_str()));
    if (!d)
        return std::nullopt;
    std::optional<std::string> best;
    while (dirent* e = readdir(d.get())) {
        std::string_view entry(e->d_name);
        if (platform::EqualsNoCase(entry, name) && (!best || entry < *best))
            best = std::string(entry);
    }
    return best;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

} // namespace

std::uint32_t CacheNameHash(std::string_view bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < 4; ++i)
        r = (r << 8) | (i < n ? p[i] : 0u);
    r = ~r;
    for (std::size_t i = 4; i < n; ++i)
        r = kCrcTable[r >> 24] ^ ((r << 8) | p[i]);
    return ~r;
}

std::string_view CacheExtension(CacheDocumentKind kind) {
    return kind == CacheDocumentKind::Http ? "TYR" : "FTP";
}

std::string NormalizeCacheRoot(std::string_view root) {
    std::string out(root);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
    }
    if (!out.empty() && out.back() != '/')
        out += '/';
    return out;
}

CacheFile CacheFileForUrl(std::string_view root, std::string_view address) {
    CacheFile file;
    std::string_view rest;
    if (address.substr(0, 7) == "http://") {
        file.kind = CacheDocumentKind::Http;
        rest = address.substr(7);
    } else {
        // Anything else counts as FTP; its prefix is skipped by length, not compared. An address
        // shorter than that prefix has nothing after it.
        file.kind = CacheDocumentKind::Ftp;
        rest = address.size() > 6 ? address.substr(6) : std::string_view();
    }

    std::string_view host = rest;
    std::string_view path;
    if (std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
        host = rest.substr(0, slash);
        path = rest.substr(slash);
        // The default ports of both schemes share the directory of the bare host.
        if (std::size_t colon = host.find(':'); colon != std::string_view::npos) {
            std::int32_t port = platform::DecimalValue(host.substr(colon + 1));
            if (port == 80 || port == 21)
                host = host.substr(0, colon);
        }
    }

    const std::uint32_t hostHash = host.size() >= 4 ? CacheNameHash(host) : 0;
    const std::uint32_t pathHash = path.size() >= 4 ? CacheNameHash(path) : PackShortPath(path);

    file.path = NormalizeCacheRoot(root);
    AppendHex8(file.path, hostHash);
    file.path += '/';
    AppendHex8(file.path, pathHash);
    file.path += '.';
    file.path += CacheExtension(file.kind);
    return file;
}

std::optional<std::string> LocateCacheFile(std::string_view path) {
    std::string given(path);
    if (Exists(given))
        return given;
    std::size_t fileSep = given.find_last_of("/\\");
    if (fileSep == std::string::npos || fileSep == 0)
        return std::nullopt;
    std::size_t dirSep = given.find_last_of("/\\", fileSep - 1);
    std::string root = dirSep == std::string::npos ? std::string() : given.substr(0, dirSep + 1);
    std::string_view dirName = std::string_view(given).substr(dirSep + 1, fileSep - dirSep - 1);
    std::string_view fileName = std::string_view(given).substr(fileSep + 1);

    auto dir = FindNoCase(root, dirName);
    if (!dir)
        return std::nullopt;
    std::string dirPath = root + *dir + '/';
    auto name = FindNoCase(dirPath, fileName);
    if (!name)
        return std::nullopt;
    return dirPath + *name;
}

} // namespace cache
