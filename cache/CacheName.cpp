#include "cache/CacheName.h"

#include "platform/Text.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// The entry of the open directory `dirFd` whose name equals `name` but for letter case; the
// byte-wise smallest one when several do, so that the answer does not depend on the listing order.
std::optional<std::string> FindNoCase(int dirFd, std::string_view name) {
    int fd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::unique_ptr<DIR, DirCloser> d(fd >= 0 ? fdopendir(fd) : nullptr);
    if (!d) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    std::optional<std::string> best;
    while (dirent* e = readdir(d.get())) {
        std::string_view entry(e->d_name);
        if (platform::EqualsNoCase(entry, name) && (!best || entry < *best))
            best = std::string(entry);
    }
    return best;
}

// A document file as found below the cache root: its host directory, open, and the names of both
// as the store spells them. `info` describes the file's entry itself (a link as a link).
struct FoundFile {
    platform::UniqueFd host;
    std::string root;
    std::string hostName;
    std::string name;
    struct stat info {};
    bool exact = true; // both names as the path gives them
};

// Finds the host directory and the file of `path` (their exact names first, then the same names
// in another letter case), without following a link at either.
std::optional<FoundFile> FindFile(std::string_view path) {
    std::size_t fileSep = path.find_last_of("/\\");
    if (fileSep == std::string_view::npos || fileSep == 0)
        return std::nullopt;
    std::size_t dirSep = path.find_last_of("/\\", fileSep - 1);
    FoundFile found;
    found.root = dirSep == std::string_view::npos ? std::string() : std::string(path.substr(0, dirSep + 1));
    const std::string_view dirName = path.substr(dirSep + 1, fileSep - dirSep - 1);
    const std::string_view fileName = path.substr(fileSep + 1);

    platform::UniqueFd root(::open(found.root.empty() ? "." : found.root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root)
        return std::nullopt;
    constexpr int kHostFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    found.hostName.assign(dirName);
    found.host.Reset(::openat(root.Get(), found.hostName.c_str(), kHostFlags));
    if (!found.host && errno == ENOENT) {
        std::optional<std::string> other = FindNoCase(root.Get(), dirName);
        if (!other)
            return std::nullopt;
        found.hostName = *other;
        found.exact = false;
        found.host.Reset(::openat(root.Get(), found.hostName.c_str(), kHostFlags));
    }
    if (!found.host)
        return std::nullopt; // also a link in the host directory's place

    found.name.assign(fileName);
    if (fstatat(found.host.Get(), found.name.c_str(), &found.info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return std::nullopt;
        std::optional<std::string> other = FindNoCase(found.host.Get(), fileName);
        if (!other)
            return std::nullopt;
        found.name = *other;
        found.exact = false;
        if (fstatat(found.host.Get(), found.name.c_str(), &found.info, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
    }
    return found;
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
    std::optional<FoundFile> found = FindFile(path);
    if (!found)
        return std::nullopt;
    if (found->exact)
        return std::string(path); // as given, separators included
    return found->root + found->hostName + '/' + found->name;
}

platform::UniqueFd OpenCacheFile(std::string_view path) {
    std::optional<FoundFile> found = FindFile(path);
    if (!found || !S_ISREG(found->info.st_mode))
        return {};
    platform::UniqueFd file(
        ::openat(found->host.Get(), found->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The entry may have changed since it was looked at: still only a regular file.
    if (!file || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode))
        return {};
    return file;
}

bool RemoveCacheFile(std::string_view path) {
    std::optional<FoundFile> found = FindFile(path);
    if (!found || !S_ISREG(found->info.st_mode))
        return false;
    // Should a link have taken the name since, unlinkat removes the link itself, inside the cache.
    return ::unlinkat(found->host.Get(), found->name.c_str(), 0) == 0;
}

} // namespace cache
