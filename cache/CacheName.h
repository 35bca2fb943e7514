#pragma once
// The naming rule of the proxy's disk cache: one directory per host, one file per document,
// both named by `CacheNameHash` in eight upper-case hexadecimal digits.

#include "platform/ReadOnlyFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cache {

/// The hash behind every name in the store: a most-significant-bit-first CRC over the bytes
/// with the polynomial 0x04C11DB7, the first four bytes loaded as the register, nothing appended.
/// The naming rule never passes fewer than four bytes; a shorter input reads as if padded with
/// zero bytes, so that no caller can read past its end.
std::uint32_t CacheNameHash(std::string_view bytes);

enum class CacheDocumentKind { Http, Ftp };

struct CacheFile {
    std::string path;
    CacheDocumentKind kind = CacheDocumentKind::Http;
};

/// The file that holds the document `address` (as the tree shows it) below `root`. Never fails:
/// an address that names no document (a site, the root item, a note line) gives a file that
/// does not exist.
CacheFile CacheFileForUrl(std::string_view root, std::string_view address);

/// The store was made on a case-insensitive file system: finds the file `path` names, whose last
/// two components (host directory and document file) may differ in letter case. nullopt when
/// there is no such file. Neither component is followed if it is a symbolic link: the host
/// directory must be a real directory, and a link in the file's place is found as a link, so that
/// the commands on a document never reach outside the cache through one.
std::optional<std::string> LocateCacheFile(std::string_view path);

/// The document file `path` names (found as LocateCacheFile finds it), opened for reading when it
/// is a regular file; a file that is not open otherwise (missing, a folder, a link, a pipe).
platform::ReadOnlyFile OpenCacheFile(std::string_view path);

/// Deletes the document file `path` names when it is a regular file. false when there is none or
/// it could not be deleted; a link in its place is left alone.
bool RemoveCacheFile(std::string_view path);

/// '/' and '\' both separate directories in the paths users and stored settings give.
inline bool IsPathSeparator(char c) {
    return c == '/' || c == '\\';
}

/// A cache root as this platform writes it: every separator '/', ending with one, so that names
/// can be appended directly. An empty root stays empty.
std::string NormalizeCacheRoot(std::string_view root);

/// "TYR" or "FTP".
std::string_view CacheExtension(CacheDocumentKind kind);

} // namespace cache
