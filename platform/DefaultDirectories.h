#pragma once
// This platform's stand-ins for the product's default directories. "C:\CACHE\" and
// "C:\Logfiles\" would become odd relative folders here, so the defaults are per-user folders
// below the XDG base directories. Like the originals they end with a separator, the shape the
// stored values keep.

#include <cstdlib>
#include <string>

namespace platform {

namespace detail {
inline std::string BaseDirectory(const char* variable, const char* belowHome) {
    if (const char* value = std::getenv(variable); value && *value == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + belowHome;
}
} // namespace detail

/// The default cache root ("CacheDir"): `$XDG_CACHE_HOME/norvo/cache/`, else `~/.cache/norvo/cache/`.
inline std::string DefaultCacheDirectory() {
    return detail::BaseDirectory("XDG_CACHE_HOME", "/.cache") + "/norvo/cache/";
}

/// The default log directory ("Dir"): `$XDG_STATE_HOME/norvo/logs/`, else `~/.local/state/norvo/logs/`.
inline std::string DefaultLogDirectory() {
    return detail::BaseDirectory("XDG_STATE_HOME", "/.local/state") + "/norvo/logs/";
}

} // namespace platform
