#include "cache/CacheName.h"

#include "platform/OpenFolder.h"
#include "platform/Text.h"

#include <array>
#include <cstdio>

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

// The entry of the open folder `folder` whose name equals `name` but for letter case; the
// byte-wise smallest one when several do, so that the answer does not depend on the listing order.
std::optional<std::string> FindNoCase(platform::OpenFolder& folder, std::string_view name) {
    if (!folder.StartListing())
        return std::nullopt;
    std::optional<std::string> best;
    platform::FolderEntry e;
    while (folder.NextEntry(&e)) {
        if (platform::EqualsNoCase(e.name, name) && (!best || e.name < *best))
            best = e.name;
    }
    return best;
}

// A document file as found below the cache root: its host folder, open, and the names of both
// as the store spells them. `kind` is that of the file's entry itself (a link as a link).
struct FoundFile {
    platform::OpenFolder host;
    std::string root;
    std::string hostName;
    std::string name;
    platform::EntryKind kind = platform::EntryKind::Unknown;
    bool exact = true; // both names as the path gives them
};

// Finds the host folder and the file of `path` (their exact names first, then the same names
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

    platform::OpenFolder root;
    if (!root.Open(found.root))
        return std::nullopt;
    found.hostName.assign(dirName);
    if (!found.host.OpenIn(root, found.hostName) && found.host.WasMissing()) {
        std::optional<std::string> other = FindNoCase(root, dirName);
        if (!other)
            return std::nullopt;
        found.hostName = *other;
        found.exact = false;
        found.host.OpenIn(root, found.hostName);
    }
    if (!found.host)
        return std::nullopt; // also a link in the host folder's place

    found.name.assign(fileName);
    bool missing = false;
    std::optional<platform::EntryKind> kind = found.host.KindOf(found.name, &missing);
    if (!kind) {
        if (!missing)
            return std::nullopt;
        std::optional<std::string> other = FindNoCase(found.host, fileName);
        if (!other)
            return std::nullopt;
        found.name = *other;
        found.exact = false;
        kind = found.host.KindOf(found.name);
        if (!kind)
            return std::nullopt;
    }
    found.kind = *kind;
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

platform::ReadOnlyFile OpenCacheFile(std::string_view path) {
    std::optional<FoundFile> found = FindFile(path);
    if (!found || found->kind != platform::EntryKind::File)
        return {};
    return found->host.OpenFile(found->name);
}

bool RemoveCacheFile(std::string_view path) {
    std::optional<FoundFile> found = FindFile(path);
    if (!found || found->kind != platform::EntryKind::File)
        return false;
    // Should a link have taken the name since, it is the link itself that goes, inside the cache.
    return found->host.RemoveFile(found->name);
}

} // namespace cache
