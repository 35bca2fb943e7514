#pragma once
// Expiry of the web cache: the cached document files older than the configured number of days go.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace gateway {

/// The stored cache directory as a path of this system: both '/' and '\' separate, and the stored
/// Windows-1252 name becomes the file system's UTF-8.
std::filesystem::path CacheRootPath(std::string_view cacheDir);

/// Deletes the document files below `cacheRoot` last written more than `days` days before `now`,
/// and returns how many went. Documents are the files in the host directories (directories of the
/// root whose names do not begin with "."), except those whose names begin with "." or "!"; files
/// in the root itself (the index "!Proxy.fat") and anything reached through a symbolic link stay.
/// Nothing expires when `days` is 0 or less (0: files never expire; below: not configured).
int ExpireCachedDocuments(const std::filesystem::path& cacheRoot, std::int32_t days,
                          std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

} // namespace gateway
