/*
 * Finds the cache file an address belongs to and deletes it or reads its header, and tells by its
 * prefix whether an address can be opened.
 */
#include "cache/CacheEntry.h"

#include "cache/CacheName.h"
#include "cache/CacheProgress.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"

namespace cache {
bool IsOpenableCacheAddress(std::string_view address) {
    auto starts = [address](std::string_view prefix) {
        return address.size() >= prefix.size() && platform::EqualsNoCase(address.substr(0, prefix.size()), prefix);
    };
    return starts("http://") || starts("ftp://");
}

bool RemoveCacheEntry(std::string_view root, std::string_view address) {
    const CacheFile file = CacheFileForUrl(root, address);
    return RemoveCacheFile(platform::FileSystemPathFromWindows1252(file.path));
}

CacheEntryProperties ReadCacheEntryProperties(std::string_view root, std::string_view address) {
    const CacheFile file = CacheFileForUrl(root, address);
    CacheEntryProperties properties;
    // header keeps its default when the file cannot be read, and failure then carries the message.
    if (std::optional<std::string> head = ReadCacheFileHead(platform::FileSystemPathFromWindows1252(file.path)))
        properties.header = ParseCacheHeader(*head);
    else
        properties.failure = FormatCacheMessage(resources::kIdCannotOpenCacheFile, file.path);
    return properties;
}

} // namespace cache
