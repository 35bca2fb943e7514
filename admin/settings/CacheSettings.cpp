#include "admin/settings/CacheSettings.h"

#include "admin/settings/EnsureDirectory.h"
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
    RememberStored();
    Load();
}

std::vector<ValueRef> CacheSettings::OwnedValues() const {
    std::vector<ValueRef> owned;
    for (std::string_view name : {kMasterProxyValue, kMasterProxyPortValue, kDaysCachedValue, kCachingProxyValue,
                                  kCacheDirValue, kCacheStatViewValue})
        owned.push_back({store::kCacheSuffix, std::string(name)});
    return owned;
}

void CacheSettings::Reload() {
    *this = CacheSettings();
}

void CacheSettings::Load() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_READ, store::kCacheSuffix))
        return;
    std::uint32_t port = store::ReadConfigDword(key.Get(), kMasterProxyPortValue);
    std::uint32_t days = store::ReadConfigDword(key.Get(), kDaysCachedValue);
    std::uint32_t caching = store::ReadConfigDword(key.Get(), kCachingProxyValue);
    cacheStatView = store::ReadConfigDword(key.Get(), kCacheStatViewValue);
    bool textsRead = store::ReadConfigString(key.Get(), kMasterProxyValue, &masterProxy);
    textsRead = store::ReadConfigString(key.Get(), kCacheDirValue, &cacheDirectory) && textsRead;

    masterProxyPort = port == store::kUnreadable ? 8080u : port;
    daysCached = days == store::kUnreadable ? 20 : static_cast<std::int32_t>(days);
    cachingProxy = caching == store::kUnreadable ? 1u : caching;
    if (!textsRead || port == store::kUnreadable || days == store::kUnreadable || caching == store::kUnreadable ||
        cacheStatView == store::kUnreadable)
        platform::ShowMessageNumber(kMsgReadFailed);

    if (!EnsureDirectory(cacheDirectory))
        platform::ShowMessageNumber(kMsgDirectoryFailed);
    channelingEnabled = !masterProxy.empty();
    key.Close();
}

bool CacheSettings::SaveSettings() {
    store::ConfigKey key;
    if (!key.Open(platform::KEY_WRITE, store::kCacheSuffix))
        return false;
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
    const bool backslashesOnly = text.find('\\') != std::string::npos && text.find('/') == std::string::npos;
    text += backslashesOnly ? '\\' : '/';
    return text;
}

bool RequestCacheExpiry() {
    const bool sent = service::SendControlRequest(service::kExpireRequest, false);
    platform::ShowMessageNumber(sent ? kMsgExpireStarted : kMsgExpireFailed);
    return sent;
}

} // namespace admin
