/*
 * Turns the stored cache directory into a native path and sweeps it two levels deep, host
 * directories first and then the files in each, deleting by last write time. File system errors
 * are collected in error codes instead of thrown, so an entry that cannot be examined or removed
 * is passed over and not counted. Emptied host directories stay.
 */
#include "standins/gateway/CacheExpiry.h"

#include "platform/TextEncoding.h"

#include <chrono>

namespace gateway {

namespace fs = std::filesystem;

fs::path CacheRootPath(std::string_view cacheDir) {
    std::string path = platform::FileSystemPathFromWindows1252(cacheDir); // stored text is Windows-1252
    // Replacing after the conversion cannot damage a name: no byte of a multi-byte UTF-8 character
    // equals a backslash.
    for (char& c : path) {
        if (c == '\\')
            c = '/';
    }
    return fs::path(path);
}

int ExpireCachedDocuments(const fs::path& cacheRoot, std::int32_t days, fs::file_time_type now) {
    if (days <= 0 || cacheRoot.empty())
        return 0;
    // With `days` 3 the cutoff lies 72 hours before `now`; a file written exactly then stays,
    // since the test below keeps `written >= cutoff`.
    const fs::file_time_type cutoff = now - std::chrono::hours(24) * days;
    int removed = 0;
    std::error_code error;
    for (fs::directory_iterator hosts(cacheRoot, error), end; !error && hosts != end; hosts.increment(error)) {
        const fs::directory_entry& host = *hosts;
        std::string hostName = host.path().filename().string();
        // symlink_status: a link to a directory elsewhere is not a host directory of this cache.
        std::error_code statusError;
        if (hostName.empty() || hostName.front() == '.' || !fs::is_directory(host.symlink_status(statusError)))
            continue;
        std::error_code inner;
        for (fs::directory_iterator files(host.path(), inner); !inner && files != end; files.increment(inner)) {
            const fs::directory_entry& file = *files;
            std::string name = file.path().filename().string();
            if (name.empty() || name.front() == '.' || name.front() == '!')
                continue;
            std::error_code ignored;
            if (!fs::is_regular_file(file.symlink_status(ignored)))
                continue;
            fs::file_time_type written = fs::last_write_time(file.path(), ignored);
            if (ignored || written >= cutoff)
                continue;
            if (fs::remove(file.path(), ignored))
                ++removed;
        }
    }
    return removed;
}

} // namespace gateway
