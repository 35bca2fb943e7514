#pragma once
// The stored header of a cached document, as the properties of a document show it: the date,
// the MIME type and the size, read from the first 2048 bytes of the document file.

#include <optional>
#include <string>
#include <string_view>

namespace cache {

/// The most of a document file that is ever read.
inline constexpr std::size_t kHeaderReadLimit = 2048;

struct CacheFileHeader {
    std::string date = "?";
    std::string mimeType = "?";
    std::string size = "?";
};

/// The fields of `head` (what was read of the file; a zero byte ends it). Tags are matched with
/// their letter case: "Content-length:" before "Content-Length:", "Content-type: " before
/// "Content-Type: ", and "Date: ". A value runs to the end of its line; a missing tag gives "?".
CacheFileHeader ParseCacheHeader(std::string_view head);

/// The first 2048 bytes of the document file `path` names (found as LocateCacheFile finds it);
/// nullopt when it is no regular file reached without a symbolic link, or cannot be read.
std::optional<std::string> ReadCacheFileHead(const std::string& path);

} // namespace cache
