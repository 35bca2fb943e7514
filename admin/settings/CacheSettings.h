#pragma once
// The Web Cache page's settings: the WWW proxy cache, under "\Cache". The page's controls are
// not built yet; first-run setup saves these defaults all the same.

#include "service/FirstTimeSetup.h"

#include <cstdint>
#include <string>

namespace admin {

struct LoadReport;

class CacheSettings final : public service::SettingsPage {
public:
    /// Sets the defaults, then loads "\Cache" (silently keeping the defaults when it is missing);
    /// a cache directory that cannot be created shows message 108.
    CacheSettings();
    /// Sets the defaults and reads "\Cache" into the fields, noting in `report` what could not be
    /// read. Shows nothing and creates no folder.
    explicit CacheSettings(LoadReport* report);

    /// Clears the days unless expiring is on, then writes "MasterProxy", "MasterProxyPort",
    /// "DaysCached", "CachingProxy", "CacheDir", "CacheStatView", all attempted. True when the key
    /// opened and every write succeeded; a failed close shows message 105 but does not count.
    bool SaveSettings() override;
    /// Makes the cache directory and its missing parents; message 108 when it cannot be made.
    void MakeFolders() override;

    /// Always ends with a separator once edited.
    std::string cacheDirectory;
    /// 0: files never expire.
    std::int32_t daysCached = 20;
    std::uint32_t cachingProxy = 1;
    std::string masterProxy;
    std::uint32_t masterProxyPort = 8080;
    /// 0: browse display, 1: stats display. 0 once the page has been shown.
    std::uint32_t cacheStatView = 0;
    /// Not stored: set whenever the page is shown to "days cached is not 0".
    bool expireEnabled = true;
    /// Not stored: set at load to "the master proxy is not empty".
    bool channelingEnabled = false;

private:
    void Load(LoadReport* report);
};

/// "Default" on the Web Cache page is enabled unless caching is on, 20 days, no channeling and
/// port 8080.
bool CacheDefaultEnabled(bool cachingChecked, std::int32_t daysCached, bool channelingChecked,
                         std::uint32_t masterProxyPort);

/// The directory field's text as the page keeps it: ending with a separator. A text without one
/// at its end gets the kind it already uses ("\" when it has only backslashes, else "/").
std::string WithTrailingSeparator(std::string text);

/// "Expire Cache": sends "EXPIRE" to the gateway's control channel without waiting for a reply,
/// then shows message 127, or 126 when the request could not be sent. True when sent.
bool RequestCacheExpiry();

constexpr std::int32_t kMinDaysCached = 0;
constexpr std::int32_t kMaxDaysCached = 32672;
constexpr std::uint32_t kMinMasterProxyPort = 1;
constexpr std::uint32_t kMaxMasterProxyPort = 32000;

} // namespace admin
