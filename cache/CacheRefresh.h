#pragma once
// The refresh walk: rebuilds the index "!Proxy.fat" from the store, one line per document file,
// listing directories and files in case-insensitive name order so that the same store always
// gives the same index.
//
// The walk follows no symbolic link: host directories are real directories of the root, and a
// document is a regular file in one of them. Names and first lines that hold a control character
// are skipped, so that the index never receives one. A document's first line is read from its
// first 1023 bytes at most.

#include "cache/CacheProgress.h"

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace cache {

enum class RefreshResult {
    Completed,
    Stopped,     // a stop request ended the walk; the index ends with the two note lines
    IndexFailed, // the index could not be created or written (message 135 shown)
};

/// Walks the store below `root` and rewrites its index. Checks `stopRequest` before each file.
/// Files that cannot be read, and entries that are no regular file (folders, links, pipes), are
/// reported through the presenter (message 136) and skipped; empty files are skipped silently.
/// Entries with a control character in their name or first line are skipped and counted in
/// `skipped` (when given) and in the last status. An index that is a symbolic link is replaced
/// by the new index; its target is never written.
RefreshResult RefreshCacheIndex(std::string_view root, CacheProgress& progress, const std::atomic<bool>& stopRequest,
                                std::size_t* skipped = nullptr);

/// What a status adds after a refresh that skipped `count` entries: " (2 entries skipped: ...)",
/// or nothing for none.
std::string SkippedEntriesNote(std::size_t count);

} // namespace cache
