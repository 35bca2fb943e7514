#pragma once
// This platform's stand-ins for the product's default directories. "C:\CACHE\" and
// "C:\Logfiles\" would become odd relative folders here, so the defaults are per-user folders
// below the XDG base directories; an installation whose store is given (`--registry`,
// `$NORVO_REGISTRY`) keeps them beside its store instead, so that a trial store never reaches
// the real cache. Like the originals they end with a separator, the shape the stored values keep.

#include "platform/Registry.h"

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

/// The default cache root ("CacheDir"): `cache/` beside a given store, else
/// `$XDG_CACHE_HOME/norvo/cache/`, else `~/.cache/norvo/cache/`.
inline std::string DefaultCacheDirectory() {
    if (std::string folder = GivenStoreFolder(); !folder.empty())
        return folder + "cache/";
    return detail::BaseDirectory("XDG_CACHE_HOME", "/.cache") + "/norvo/cache/";
}

/// The default log directory ("Dir"): `logs/` beside a given store, else
/// `$XDG_STATE_HOME/norvo/logs/`, else `~/.local/state/norvo/logs/`.
inline std::string DefaultLogDirectory() {
    if (std::string folder = GivenStoreFolder(); !folder.empty())
        return folder + "logs/";
    return detail::BaseDirectory("XDG_STATE_HOME", "/.local/state") + "/norvo/logs/";
}

} // namespace platform
