#pragma once
// The commands on one document of the site tree, free of any window: which addresses Open hands
// to the user's browser, what Remove deletes, and what Properties reads. The browser widget keeps
// the selection, the call and the message box.

#include "cache/CacheHeader.h"

#include <optional>
#include <string>
#include <string_view>

namespace cache {

/// The command ids of the browser's context menu (menu 148) and of the refresh notices the page
/// handles, in one place for the browser and the page.
struct CacheCommandIds {
    static constexpr int ID_CACHE_PROPERTIES = 32771;
    static constexpr int ID_CACHE_OPEN = 32772;
    static constexpr int ID_CACHE_REMOVE = 32773;
    static constexpr int ID_CACHE_REFRESH_BEGIN = 32774;
    /// Our choice: the next free number after the page's other commands.
    static constexpr int ID_CACHE_REFRESH_END = 32775;
    /// Our own menu item: find in the cache.
    static constexpr int ID_CACHE_FIND = 32780;
};

/// Whether Open hands an address on: it begins with "http://" or "ftp://" (letter case ignored).
/// Anything else could be a command to whatever opens it.
bool IsOpenableCacheAddress(std::string_view address);

/// Deletes the document file of `address` (stored text, as the tree shows it) below `root`
/// (stored text): only a regular file of the cache, never through a link. A file already gone is
/// not an error; false when nothing was deleted.
bool RemoveCacheEntry(std::string_view root, std::string_view address);

/// What Properties shows for a document: its stored header, or the message why there is none.
struct CacheEntryProperties {
    /// nullopt when the document file cannot be read.
    std::optional<CacheFileHeader> header;
    /// Message 136 naming the file (stored text), when the header could not be read.
    std::string failure;
};

/// Reads the stored header of the document `address` below `root` (both stored text).
CacheEntryProperties ReadCacheEntryProperties(std::string_view root, std::string_view address);

} // namespace cache
