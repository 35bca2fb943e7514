// Web Cache (dialog 200): the cache's settings fields, enabled as CacheEnablesAfter says, with
// "Expire Cache" and "Default". The browser's area is left empty here.

#include "admin/win/ResourceIds.h"
#include "admin/win/WinDataExchange.h"
#include "admin/win/WinSheetPage.h"
#include "settings/CacheSettings.h"

#include <string>

namespace admin::win {
namespace {

CacheChecks ChecksOf(HWND page) {
    return {Checked(page, IDC_CACHE_ENABLE), Checked(page, IDC_CACHE_EXPIRE), Checked(page, IDC_CACHE_CHANNELING)};
}

void ApplyEnables(HWND page, const CacheEnables& on) {
    const std::pair<const std::optional<bool>*, int> controls[] = {
        {&on.expire, IDC_CACHE_EXPIRE},     {&on.days, IDC_CACHE_DAYS},
        {&on.directory, IDC_CACHE_DIR},     {&on.masterProxy, IDC_CACHE_MASTER},
        {&on.port, IDC_CACHE_PORT},         {&on.expireCache, IDC_CACHE_EXPIRE_NOW},
        {&on.restore, IDC_CACHE_DEFAULT},
    };
    for (const auto& [state, id] : controls) {
        if (state->has_value())
            Enable(page, id, **state);
    }
}

void ShowValues(HWND page, const CacheSettings& cache) {
    SetCheck(page, IDC_CACHE_ENABLE, cache.cachingProxy != 0);
    SetCheck(page, IDC_CACHE_EXPIRE, cache.expireEnabled);
    SetCheck(page, IDC_CACHE_CHANNELING, cache.channelingEnabled);
    SetText(page, IDC_CACHE_DAYS, std::to_string(cache.daysCached));
    SetText(page, IDC_CACHE_DIR, cache.cacheDirectory);
    SetText(page, IDC_CACHE_MASTER, cache.masterProxy);
    SetText(page, IDC_CACHE_PORT, std::to_string(cache.masterProxyPort));
}

void ToControls(HWND page, SheetSettings& settings) {
    settings.webCache.ApplyActivation();
    ShowValues(page, settings.webCache);
    ApplyEnables(page, CacheEnablesAfter(CacheEvent::Activated, ChecksOf(page), settings.webCache));
}

bool FromControls(HWND page, SheetSettings& settings) {
    CacheSettings& cache = settings.webCache;
    cache.cachingProxy = Checked(page, IDC_CACHE_ENABLE) ? 1 : 0;
    cache.expireEnabled = Checked(page, IDC_CACHE_EXPIRE);
    cache.channelingEnabled = Checked(page, IDC_CACHE_CHANNELING);
    cache.masterProxy = Text(page, IDC_CACHE_MASTER);
    WinDataExchange exchange(page);
    exchange.Int(IDC_CACHE_DAYS, cache.daysCached, kDaysCachedRange.min, kDaysCachedRange.max);
    exchange.UInt(IDC_CACHE_PORT, cache.masterProxyPort, kMasterProxyPortRange.min, kMasterProxyPortRange.max);
    if (exchange.Failed())
        return false;
    const std::string directory = Text(page, IDC_CACHE_DIR);
    if (directory != cache.cacheDirectory)
        SetText(page, IDC_CACHE_DIR, cache.TakeDirectoryText(directory));
    return true;
}

void OnCommand(HWND page, int id, int code, SheetSettings& settings) {
    CacheSettings& cache = settings.webCache;
    if (code == BN_CLICKED) {
        switch (id) {
        case IDC_CACHE_ENABLE:
            ApplyEnables(page, CacheEnablesAfter(CacheEvent::CachingClicked, ChecksOf(page), cache));
            return;
        case IDC_CACHE_EXPIRE:
            ApplyEnables(page, CacheEnablesAfter(CacheEvent::ExpireClicked, ChecksOf(page), cache));
            return;
        case IDC_CACHE_CHANNELING:
            ApplyEnables(page, CacheEnablesAfter(CacheEvent::ChannelingClicked, ChecksOf(page), cache));
            return;
        case IDC_CACHE_EXPIRE_NOW:
            RequestCacheExpiry();
            return;
        case IDC_CACHE_DEFAULT:
            cache.DefaultPressed(Checked(page, IDC_CACHE_EXPIRE));
            ShowValues(page, cache);
            ApplyEnables(page, CacheEnablesAfter(CacheEvent::DefaultsRestored, ChecksOf(page), cache));
            return;
        default:
            return;
        }
    }
    if (code == EN_CHANGE && (id == IDC_CACHE_DAYS || id == IDC_CACHE_DIR || id == IDC_CACHE_MASTER || id == IDC_CACHE_PORT))
        ApplyEnables(page, CacheEnablesAfter(CacheEvent::FieldEdited, ChecksOf(page), cache));
}

} // namespace

const PageFunctions kCachePage = {ToControls, FromControls, OnCommand};

} // namespace admin::win
