#pragma once
// The Web Cache page (dialog 200): the proxy cache's settings, "Expire Cache", and the cache
// browse display (`CCacheBrowser`) in the frame 2011. Settings and the rules that need no window
// live in settings/CacheSettings.h; this class wires them to the controls of CCache.ui.

#include "admin/CAdminPage.h"
#include "cache/CacheEntry.h"
#include "settings/CacheSettings.h"

#include <memory>

namespace Ui {
class CachePageForm;
}

namespace cache {
class CCacheBrowser;
}

namespace admin {

/// Commands the page handles besides its controls: the ids of cache::CacheCommandIds.
class CCache : public CAdminPage, public cache::CacheCommandIds {
    Q_OBJECT

public:
    explicit CCache(CacheSettings& settings, QWidget* parent = nullptr);
    ~CCache() override;

    bool OnSetActive() override;
    void OnOK() override;
    bool OnQueryCancel() override;

    /// The command messages of the page: the browser's context menu and refresh notices.
    void OnCommand(int id);
    cache::CCacheBrowser* Browser() const { return m_browser; }

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The check boxes as they show now.
    CacheChecks Checks() const;
    /// Applies the enabling rules after `event`.
    void Enable(CacheEvent event);
    /// Applies the rules after `event` and marks the page changed.
    void Changed(CacheEvent event);
    void OnDefault();
    void NormalizeDirectory();
    void OnPickFolder();
    void StopRefreshAndWait();

    CacheSettings& m_settings;
    std::unique_ptr<Ui::CachePageForm> m_ui;
    cache::CCacheBrowser* m_browser = nullptr;
    /// Set while the data exchange puts the settings into the controls, which is no change.
    bool m_showingSettings = false;
};

} // namespace admin
