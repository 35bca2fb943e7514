#include "admin/settings/CacheSettings.h"

#include "admin/settings/EnsureDirectory.h"
#include "admin/settings/LoadReport.h"
#include "admin/settings/Messages.h"
#include "platform/DefaultDirectories.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "service/ControlChannel.h"
#include "store/ConfigStore.h"

#include <string_view>

namespace admin {
namespace {

constexpr std::string_view kCacheDirValue = "CacheDir";
constexpr std::string_view kDaysCachedValue = "DaysCached";
constexpr std::string_view kCachingProxyValue = "CachingProxy";
constexpr std::string_view kMasterProxyValue = "MasterProxy";
constexpr std::string_view kMasterProxyPortValue = "MasterProxyPort";
constexpr std::string_view kCacheStatViewValue = "CacheStatView";
constexpr int kMsgExpireFailed = 126;
constexpr int kMsgExpireStarted = 127;

} // namespace

CacheSettings::CacheSettings() : cacheDirectory(platform::DefaultCacheDirectory()) {
    LoadReport report;
    Load(&report);
    if (report.keyMissing)
        return;
    if (!report.unreadable.empty())
        platform::ShowMessageNumber(kMsgReadFailed);
    MakeFolders();
    if (report.closeFailed)
        platform::ShowMessageNumber(kMsgCloseFailed);
}

// Loads without messages and without creating folders; the caller judges the report.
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

    masterProxyPort = port == store::kUnreadable ? 8080u : port;
    daysCached = days == store::kUnreadable ? 20 : static_cast<std::int32_t>(days);
    cachingProxy = caching == store::kUnreadable ? 1u : caching;
    channelingEnabled = !masterProxy.empty();
    report->closeFailed = !key.Close();
}

void CacheSettings::MakeFolders() {
    // A folder that cannot be made brings up a message, but the directory setting stays as it is.
    if (!EnsureDirectory(cacheDirectory))
        platform::ShowMessageNumber(kMsgDirectoryFailed);
}

bool CacheSettings::SaveSettings() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_WRITE, store::kCacheSuffix))
        return false;
    // Expiry off is stored as 0 days, which ApplyStoredDays reads back as off. The member changes
    // too: with 7 days and the switch off, daysCached is 0 afterwards and the 7 is gone.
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

bool CacheDefaultEnabled(bool cachingChecked, std::int32_t daysCached, bool channelingChecked,
                         std::uint32_t masterProxyPort) {
    return !(cachingChecked && daysCached == 20 && !channelingChecked && masterProxyPort == 8080);
}

std::string WithTrailingSeparator(std::string text) {
    if (!text.empty() && (text.back() == '/' || text.back() == '\\'))
        return text;
    // The separator follows the style of the text: "C:\cache" gets a backslash, "/var/cache" a
    // slash. A text with both kinds or with neither, the empty one included, gets a slash.
    const bool backslashesOnly = text.find('\\') != std::string::npos && text.find('/') == std::string::npos;
    text += backslashesOnly ? '\\' : '/';
    return text;
}

bool RequestCacheExpiry() {
    const bool sent = service::SendControlRequest(service::kExpireRequest, false);
    // The success message means that the request was sent, not that the expiry has finished.
    platform::ShowMessageNumber(sent ? kMsgExpireStarted : kMsgExpireFailed);
    return sent;
}

} // namespace admin
