/*
 * Moves the web cache settings between the configuration store and memory, and works out which
 * controls of their page are enabled. Loading collects its problems in a report, which the default
 * constructor turns into messages and the other constructor leaves to its caller. Expiry and
 * channeling have no stored flags: the first is derived from the day count, the second from the
 * proxy name. The expiry request bypasses the store and goes straight to the gateway's control
 * channel.
 */
#include "settings/CacheSettings.h"

#include "platform/DefaultDirectories.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "resources/Strings.h"
#include "service/ControlChannel.h"
#include "settings/EnsureDirectory.h"
#include "settings/LoadReport.h"
#include "store/ConfigStore.h"

#include <string_view>

namespace admin {
CacheSettings::CacheSettings() : cacheDirectory(platform::DefaultCacheDirectory()) {
    RememberStored();
    LoadReport report;
    Load(&report);
    // Without the key nothing is shown and no folder is made. First-run setup relies on this: it
    // saves these defaults first and calls MakeFolders only once they are stored.
    if (report.keyMissing)
        return;
    if (!report.unreadable.empty())
        platform::ShowMessageNumber(resources::kIdReadFailed);
    MakeFolders();
    if (report.closeFailed)
        platform::ShowMessageNumber(resources::kIdCloseFailed);
}

// Names the same six values that SaveSettings writes, so a value added to one belongs in the
// other.
std::vector<ValueRef> CacheSettings::OwnedValues() const {
    std::vector<ValueRef> owned;
    for (std::string_view name : {kMasterProxyValue, kMasterProxyPortValue, kDaysCachedValue, kCachingProxyValue,
                                  kCacheDirValue, kCacheStatViewValue})
        owned.push_back({store::kCacheSuffix, std::string(name)});
    return owned;
}

// Building a new object repeats the whole load, including its messages and folder making, and
// drops unsaved edits.
void CacheSettings::Reload() {
    *this = CacheSettings();
}

CacheSettings::CacheSettings(LoadReport* report) : cacheDirectory(platform::DefaultCacheDirectory()) {
    Load(report);
}

void CacheSettings::Load(LoadReport* report) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kCacheSuffix)) {
        report->keyMissing = true;
        return;
    }
    std::uint32_t port = ReadReportedDword(key.Get(), kMasterProxyPortValue, report);
    std::uint32_t days = ReadReportedDword(key.Get(), kDaysCachedValue, report);
    std::uint32_t caching = ReadReportedDword(key.Get(), kCachingProxyValue, report);
    cacheStatView = ReadReportedDword(key.Get(), kCacheStatViewValue, report);
    ReadReportedString(key.Get(), kMasterProxyValue, &masterProxy, report);
    ReadReportedString(key.Get(), kCacheDirValue, &cacheDirectory, report);

    // Only a failed read is replaced by the default. A stored 0 is kept, which matters for the
    // days, where 0 means that nothing expires.
    masterProxyPort = port == store::kUnreadable ? kDefaultMasterProxyPort : port;
    daysCached = days == store::kUnreadable ? kDefaultDaysCached : static_cast<std::int32_t>(days);
    cachingProxy = caching == store::kUnreadable ? kDefaultCachingProxy : caching;
    channelingEnabled = !masterProxy.empty();
    report->closeFailed = !key.Close();
}

void CacheSettings::MakeFolders() {
    MakeDirectory(cacheDirectory);
}

// Load does not set expireEnabled, so it is derived here from the loaded days. Clearing
// cacheStatView makes BrowserTakesCommands true, and the next save stores that 0.
void CacheSettings::ApplyActivation() {
    ApplyStoredDays();
    cacheStatView = 0;
}

bool CacheSettings::BrowserTakesCommands() const {
    return cacheStatView == 0;
}

void CacheSettings::DefaultPressed(bool expireTicked) {
    // RestoreDefaults leaves expireEnabled alone, so the tick passed in decides whether a later
    // save writes the default days or 0.
    expireEnabled = expireTicked;
    RestoreDefaults();
}

std::string CacheSettings::TakeDirectoryText(const std::string& text) {
    std::string normal = WithTrailingSeparator(text);
    if (normal != text)
        cacheDirectory = normal;
    return normal;
}

void CacheSettings::RestoreDefaults() {
    cacheDirectory = platform::DefaultCacheDirectory();
    daysCached = kDefaultDaysCached;
    cachingProxy = kDefaultCachingProxy;
    masterProxy.clear();
    masterProxyPort = kDefaultMasterProxyPort;
    channelingEnabled = false;
}

void CacheSettings::ApplyStoredDays() {
    expireEnabled = daysCached != 0;
}

bool CacheSettings::SaveSettings() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_WRITE, store::kCacheSuffix))
        return false;
    // Switched-off expiry is stored as 0 days: 5 days with the box unticked become 0 here, in the
    // member too, and ApplyStoredDays later reads that as off. The earlier count is not kept.
    if (!expireEnabled)
        daysCached = 0;
    const store::ConfigField fields[] = {
        {kMasterProxyValue, masterProxy},
        {kMasterProxyPortValue, masterProxyPort},
        {kDaysCachedValue, static_cast<std::uint32_t>(daysCached)},
        {kCachingProxyValue, cachingProxy},
        {kCacheDirValue, cacheDirectory},
        {kCacheStatViewValue, cacheStatView},
    };
    bool written = store::WriteConfigFields(key.Get(), fields);
    key.Close();
    return written;
}

} // namespace admin

namespace admin {

namespace {

// "Enable WWW Proxy Caching" switches the expiry box and the days and directory edits; switched
// off it also disables "Expire Cache", which ticking it again does not enable.
void CachingRule(const CacheChecks& checks, CacheEnables* e) {
    e->expire = e->days = e->directory = checks.caching;
    if (!checks.caching)
        e->expireCache = false;
}

void ChannelingRule(const CacheChecks& checks, CacheEnables* e) {
    e->masterProxy = e->port = checks.channeling;
}

} // namespace

CacheEnables CacheEnablesAfter(CacheEvent event, const CacheChecks& checks, const CacheSettings& settings) {
    CacheEnables e;
    switch (event) {
    case CacheEvent::Activated:
        e.days = e.directory = e.expireCache = checks.caching;
        ChannelingRule(checks, &e);
        // "Default" starts disabled only when all four conditions hold; ticking channeling alone
        // is enough to enable it. This case and the next return early because the shared ending
        // below would set restore to true.
        e.restore = !(checks.caching && settings.daysCached == kDefaultDaysCached && !checks.channeling &&
                      settings.masterProxyPort == kDefaultMasterProxyPort);
        return e;
    case CacheEvent::DefaultsRestored:
        CachingRule(checks, &e);
        ChannelingRule(checks, &e);
        e.restore = false;
        return e;
    case CacheEvent::CachingClicked:
        CachingRule(checks, &e);
        break;
    case CacheEvent::ExpireClicked:
        e.expireCache = e.days = checks.expire;
        break;
    case CacheEvent::ChannelingClicked:
        ChannelingRule(checks, &e);
        break;
    case CacheEvent::FieldEdited:
        break;
    }
    // Every change the user makes enables "Default".
    e.restore = true;
    return e;
}

std::string WithTrailingSeparator(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        return text;
    // The added separator follows the style of the text: "C:\cache" gains a backslash, while
    // "/var/cache", a mixed "a\b/c" and a plain "cache" gain a slash.
    const bool backslashesOnly = text.find('\\') != std::string::npos && text.find('/') == std::string::npos;
    text += backslashesOnly ? '\\' : '/';
    return text;
}

bool RequestCacheExpiry() {
    // No reply is requested, so true means that the request was sent, not that the gateway has
    // finished expiring anything.
    const bool sent = service::SendControlRequest(service::kExpireRequest, false);
    platform::ShowMessageNumber(sent ? resources::kIdExpireStarted : resources::kIdExpireFailed);
    return sent;
}

} // namespace admin
