#pragma once
// The refresh walk: rebuilds the index "!Proxy.fat" from the store, one line per document file,
// listing directories and files in case-insensitive name order so that the same store always
// gives the same index.

#include "cache/CacheProgress.h"

#include <atomic>
#include <string_view>

namespace cache {

enum class RefreshResult {
    Completed,
    Stopped,     // a stop request ended the walk; the index ends with the two note lines
    IndexFailed, // the index could not be created or written (message 135 shown)
};

/// Walks the store below `root` and rewrites its index. Checks `stopRequest` before each file.
/// Files that cannot be read are reported through the presenter (message 136) and skipped;
/// empty files are skipped silently.
RefreshResult RefreshCacheIndex(std::string_view root, CacheProgress& progress, const std::atomic<bool>& stopRequest);

} // namespace cache
