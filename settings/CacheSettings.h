#pragma once
// The Web Cache page's settings: the WWW proxy cache, under "\Cache", and the rules of the
// page's controls that need no window.

#include "settings/FieldValidation.h"
#include "settings/PageSettings.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace admin {

struct LoadReport;

/// The values under "\Cache", as the check names them too.
inline constexpr std::string_view kCacheDirValue = "CacheDir";
inline constexpr std::string_view kDaysCachedValue = "DaysCached";
inline constexpr std::string_view kCachingProxyValue = "CachingProxy";
inline constexpr std::string_view kMasterProxyValue = "MasterProxy";
inline constexpr std::string_view kMasterProxyPortValue = "MasterProxyPort";
inline constexpr std::string_view kCacheStatViewValue = "CacheStatView";

constexpr std::int32_t kDefaultDaysCached = 20;
constexpr std::uint32_t kDefaultCachingProxy = 1;
constexpr std::uint32_t kDefaultMasterProxyPort = 8080;

class CacheSettings final : public PageSettings {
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
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;
    /// Makes the cache directory and its missing parents; message 108 when it cannot be made.
    void MakeFolders() override;

    /// "Default": the default directory, days, caching, master proxy and port, channeling off.
    /// Expiring is left as it is.
    void RestoreDefaults();
    /// Expiring is on exactly when the days are not 0; the page sets it whenever it is shown.
    void ApplyStoredDays();
    /// The page is shown: ApplyStoredDays, and the display is the browse display again
    /// (`cacheStatView` 0).
    void ApplyActivation();
    /// The browser's commands (Properties, Open, Remove) reach it only while the browse display is
    /// shown.
    bool BrowserTakesCommands() const;
    /// "Default" pressed: expiring is taken as the box shows it, so that the data exchange puts no
    /// older state back, then RestoreDefaults.
    void DefaultPressed(bool expireTicked);
    /// The directory field's text once the field is left or a folder was picked into it: with a
    /// trailing separator (WithTrailingSeparator). A text this changes becomes the directory; the
    /// page then shows it and makes the folder (MakeDirectory, message 108), and when that fails
    /// shows the directory kept.
    std::string TakeDirectoryText(const std::string& text);

    /// Always ends with a separator once edited.
    std::string cacheDirectory;
    /// 0: files never expire.
    std::int32_t daysCached = kDefaultDaysCached;
    std::uint32_t cachingProxy = kDefaultCachingProxy;
    std::string masterProxy;
    std::uint32_t masterProxyPort = kDefaultMasterProxyPort;
    /// 0: browse display, 1: stats display. 0 once the page has been shown.
    std::uint32_t cacheStatView = 0;
    /// Not stored: set whenever the page is shown to "days cached is not 0".
    bool expireEnabled = true;
    /// Not stored: set at load to "the master proxy is not empty".
    bool channelingEnabled = false;

private:
    void Load(LoadReport* report);
};

/// What happened on the Web Cache page that changes which controls are enabled.
enum class CacheEvent {
    Activated,         ///< the page is shown
    CachingClicked,    ///< "Enable WWW Proxy Caching" (2000)
    ExpireClicked,     ///< "Expire files after (days):" (2013)
    ChannelingClicked, ///< "Enable Proxy-Proxy Channeling" (2001)
    FieldEdited,       ///< the days, directory, master proxy or port text changed
    DefaultsRestored,  ///< "Default", once the defaults show in the controls
};

/// The states of the page's three check boxes as the controls show them.
struct CacheChecks {
    bool caching = false;    // 2000
    bool expire = false;     // 2013
    bool channeling = false; // 2001
};

/// Which of the page's controls to enable or disable; an empty one keeps its state.
struct CacheEnables {
    std::optional<bool> expire;      // check box 2013
    std::optional<bool> days;        // edit 2002
    std::optional<bool> directory;   // edit 2003
    std::optional<bool> masterProxy; // edit 2005
    std::optional<bool> port;        // edit 2004
    std::optional<bool> expireCache; // "Expire Cache" (2009)
    std::optional<bool> restore;     // "Default" (2010)

    bool operator==(const CacheEnables&) const = default;
};

/// The enabling rules of the page after `event`, from the check boxes as they now show. The
/// activation also takes the days and the port from `settings`: "Default" is enabled then unless
/// caching is on, the days and the port are the defaults and channeling is off.
CacheEnables CacheEnablesAfter(CacheEvent event, const CacheChecks& checks, const CacheSettings& settings);

/// The directory field's text as the page keeps it: ending with a separator. A text without one
/// at its end gets the kind it already uses ("\" when it has only backslashes, else "/").
std::string WithTrailingSeparator(std::string text);

/// "Expire Cache": sends "EXPIRE" to the gateway's control channel without waiting for a reply,
/// then shows message 127, or 126 when the request could not be sent. True when sent.
bool RequestCacheExpiry();

constexpr FieldRange<std::int32_t> kDaysCachedRange{0, 32672};
constexpr FieldRange<std::uint32_t> kMasterProxyPortRange{1, 32000};

} // namespace admin
