/*
 * Connects the cache settings to the page's controls and hosts the cache browser among them. User
 * edits go through Changed, which recomputes which controls are enabled and marks the page
 * modified, while DoDataExchange moves values between controls and settings. The browser's refresh
 * signals disable and re-enable the Refresh button, and OnOK and OnQueryCancel read that button's
 * state to learn whether a refresh is running. Both stop and join the browser's worker before
 * letting the page go.
 */
#include "admin/pages/CCache.h"

#include "admin/Accessibility.h"
#include "admin/Artwork.h"
#include "admin/DataExchange.h"
#include "cache/browser/CCacheBrowser.h"
#include "platform/Presenter.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"
#include "settings/EnsureDirectory.h"
#include "ui_CCache.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>

namespace admin {
CCache::CCache(CacheSettings& settings, QWidget* parent)
    : CAdminPage(200, QStringLiteral("Web Cache"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::CachePageForm>()) {
    m_ui->setupUi(this);

    // The browser takes over the frame "Cache Browse Display"; the stats display shares its place.
    m_browser = new cache::CCacheBrowser(Bitmap131(), this);
    // The browser is a child of the page, so Qt deletes it with the page and the raw pointer needs
    // no delete.
    m_browser->setObjectName(QStringLiteral("cacheBrowseDisplay"));
    m_browser->setProperty("controlId", 2011);
    m_ui->cacheDisplayLayout->addWidget(m_browser, 0, 0);
    SetAccessibleNames({{m_browser, resources::kNameCacheBrowser},
                        {m_ui->cacheDays, resources::kNameExpireDays},
                        {m_ui->cacheBrowseFolder, resources::kNameCacheFolderBrowse}});
    // The display stands below the settings and above the buttons, so Tab reaches it there.
    QWidget::setTabOrder(m_ui->cacheStatsMode, m_browser->Tree());
    // Each call places its second widget right after its first, so the chain has to be built in
    // this order: tree, find text, find close, Refresh.
    QWidget::setTabOrder(m_browser->Tree(), m_browser->FindText());
    QWidget::setTabOrder(m_browser->FindText(), m_browser->FindClose());
    QWidget::setTabOrder(m_browser->FindClose(), m_ui->cacheRefresh);
    m_ui->cacheStatsDisplay->hide();
    // Never shown, bound to nothing.
    for (QWidget* hidden : {static_cast<QWidget*>(m_ui->cacheMaxSize), static_cast<QWidget*>(m_ui->cacheMaxSizeLabel),
                            static_cast<QWidget*>(m_ui->cacheMaxSizeUnit)})
        hidden->hide();

    // clicked fires for user actions but not for setChecked, so filling the boxes from the
    // settings does not mark the page modified. textEdited below likewise ignores setText.
    connect(m_ui->cacheCachingEnabled, &QCheckBox::clicked, this, [this] { Changed(CacheEvent::CachingClicked); });
    connect(m_ui->cacheExpire, &QCheckBox::clicked, this, [this] { Changed(CacheEvent::ExpireClicked); });
    connect(m_ui->cacheChanneling, &QCheckBox::clicked, this, [this] { Changed(CacheEvent::ChannelingClicked); });
    for (QLineEdit* edit : {m_ui->cacheDays, m_ui->cacheMasterProxyPort, m_ui->cacheMasterProxy})
        connect(edit, &QLineEdit::textEdited, this, [this] { Changed(CacheEvent::FieldEdited); });
    // The directory's text is also set by the folder picker and the normalisation: every change
    // counts but the one that shows the settings.
    connect(m_ui->cacheDirectory, &QLineEdit::textChanged, this, [this] {
        if (!m_showingSettings)
            Changed(CacheEvent::FieldEdited);
    });
    connect(m_ui->cacheDefault, &QPushButton::clicked, this, &CCache::OnDefault);
    connect(m_ui->cacheBrowseFolder, &QPushButton::clicked, this, &CCache::OnPickFolder);
    connect(m_ui->cacheExpireCache, &QPushButton::clicked, this, [] { RequestCacheExpiry(); });
    connect(m_ui->cacheRefresh, &QPushButton::clicked, m_browser, &cache::CCacheBrowser::RefreshRequest);
    // The filter lets the page see the directory field lose focus, which is when the typed path is
    // normalised.
    m_ui->cacheDirectory->installEventFilter(this);

    // Refresh notices take the same OnCommand route as the context menu's commands, so the Refresh
    // button's state changes in one place.
    connect(m_browser, &cache::CCacheBrowser::refreshBegin, this, [this] { OnCommand(ID_CACHE_REFRESH_BEGIN); });
    connect(m_browser, &cache::CCacheBrowser::refreshEnd, this, [this] { OnCommand(ID_CACHE_REFRESH_END); });
    connect(m_browser, &cache::CCacheBrowser::command, this, &CCache::OnCommand);
}

// Defined here because the header only forward-declares the form class, and unique_ptr needs the
// complete type to delete it.
CCache::~CCache() = default;

void CCache::DoDataExchange(DataExchange& dx) {
    dx.Check(m_ui->cacheCachingEnabled, m_settings.cachingProxy);
    // The check exchange works on a 0 or 1 integer, so the bool is copied out and back. When
    // showing, the value returns unchanged; when saving, it returns as the box has it.
    std::uint32_t expire = m_settings.expireEnabled ? 1 : 0;
    dx.Check(m_ui->cacheExpire, expire);
    m_settings.expireEnabled = expire != 0;
    dx.Int(m_ui->cacheDays, m_settings.daysCached, kDaysCachedRange.min, kDaysCachedRange.max);
    // True only while settings are being put into the controls. Setting the directory text then
    // emits textChanged, which the constructor's handler ignores; without the flag, merely showing
    // the page would mark it modified.
    m_showingSettings = !dx.SaveAndValidate();
    dx.Text(m_ui->cacheDirectory, m_settings.cacheDirectory);
    m_showingSettings = false;
    std::uint32_t channeling = m_settings.channelingEnabled ? 1 : 0;
    dx.Check(m_ui->cacheChanneling, channeling);
    m_settings.channelingEnabled = channeling != 0;
    dx.Text(m_ui->cacheMasterProxy, m_settings.masterProxy);
    dx.UInt(m_ui->cacheMasterProxyPort, m_settings.masterProxyPort, kMasterProxyPortRange.min,
            kMasterProxyPortRange.max);
}

bool CCache::OnSetActive() {
    Enable(CacheEvent::Activated);
    m_settings.ApplyActivation();
    m_ui->cacheExpire->setChecked(m_settings.expireEnabled);

    m_ui->cacheBrowseMode->hide();
    m_ui->cacheStatsMode->hide();
    m_ui->cacheBrowseMode->setChecked(true);

    // The root path is set before Build, so the tree is built for the directory now in the
    // settings.
    m_browser->SetRootPath(m_settings.cacheDirectory);
    m_browser->show();
    m_ui->cacheStatsDisplay->hide();
    m_browser->Build();
    return CAdminPage::OnSetActive();
}

void CCache::OnOK() {
    // A disabled Refresh button means refreshBegin has arrived without its refreshEnd, so a
    // refresh is still running.
    if (!m_ui->cacheRefresh->isEnabled())
        StopRefreshAndWait();
    // Enabled directly, without waiting for a refreshEnd notice; this changes nothing when no
    // refresh was running.
    m_ui->cacheRefresh->setEnabled(true);
}

// Returns whether the sheet may be cancelled. With no refresh running it agrees without asking;
// otherwise anything but Yes keeps the sheet open and the refresh going.
bool CCache::OnQueryCancel() {
    if (m_ui->cacheRefresh->isEnabled())
        return true;
    m_browser->HoldMessages(true);
    const platform::Answer answer = platform::ShowMessageNumber(resources::kIdCancelRefresh, platform::Buttons::YesNo);
    m_browser->HoldMessages(false);
    if (answer != platform::Answer::Yes)
        return false;
    // The stop is requested only after a Yes, so the worker carries on while the question is
    // shown.
    m_browser->SetStopRequest(true);
    m_browser->StopAndJoin();
    return true;
}

void CCache::StopRefreshAndWait() {
    // Requested before the message appears, so the worker can already be winding down while the
    // user reads it.
    m_browser->SetStopRequest(true);
    m_browser->HoldMessages(true);
    platform::ShowMessageNumber(resources::kIdRefreshLost);
    m_browser->HoldMessages(false);
    // Joined rather than given a fixed time: no worker outlives the page.
    m_browser->StopAndJoin();
}

void CCache::OnCommand(int id) {
    switch (id) {
    case ID_CACHE_PROPERTIES:
    case ID_CACHE_OPEN:
    case ID_CACHE_REMOVE:
        // Context menu commands reach the browser only when the settings allow it; otherwise they
        // are dropped silently.
        if (m_settings.BrowserTakesCommands())
            m_browser->OnCommand(id);
        break;
    case ID_CACHE_REFRESH_BEGIN:
        m_ui->cacheRefresh->setEnabled(false);
        break;
    case ID_CACHE_REFRESH_END:
        m_ui->cacheRefresh->setEnabled(true);
        break;
    default:
        break;
    }
}

CacheChecks CCache::Checks() const {
    return {m_ui->cacheCachingEnabled->isChecked(), m_ui->cacheExpire->isChecked(), m_ui->cacheChanneling->isChecked()};
}

// The rules get the event, the boxes as they show now and the settings, and their result is
// applied to all seven controls at once. An event handler therefore never enables a single control
// by itself.
void CCache::Enable(CacheEvent event) {
    const CacheEnables e = CacheEnablesAfter(event, Checks(), m_settings);
    SetEnabled({{m_ui->cacheExpire, e.expire},
                {m_ui->cacheDays, e.days},
                {m_ui->cacheDirectory, e.directory},
                {m_ui->cacheMasterProxy, e.masterProxy},
                {m_ui->cacheMasterProxyPort, e.port},
                {m_ui->cacheExpireCache, e.expireCache},
                {m_ui->cacheDefault, e.restore}});
}

void CCache::Changed(CacheEvent event) {
    Enable(event);
    SetModified();
}

void CCache::OnDefault() {
    // The defaults go into the settings first, then UpdateData(false) shows them, and only then
    // are the enabling rules run, because Checks reads the boxes. SetModified is called explicitly
    // since the exchange suppresses the directory's change signal.
    m_settings.DefaultPressed(m_ui->cacheExpire->isChecked());
    UpdateData(false);
    Enable(CacheEvent::DefaultsRestored);
    SetModified();
}

// Runs when the directory field loses focus and after a folder is picked. It rewrites the field
// only if the normal form differs, and that rewrite marks the page modified through textChanged.
void CCache::NormalizeDirectory() {
    std::string text;
    if (!StoredTextFromQt(m_ui->cacheDirectory->text(), &text))
        return; // the data exchange refuses it, naming the character
    const std::string normal = m_settings.TakeDirectoryText(text);
    if (normal != text)
        m_ui->cacheDirectory->setText(QtFromStoredText(normal));
    // If the directory cannot be made, the field goes back to the path held in the settings.
    if (!MakeDirectory(normal))
        m_ui->cacheDirectory->setText(QtFromStoredText(m_settings.cacheDirectory));
}

void CCache::OnPickFolder() {
    std::string folder;
    // A cancelled picker leaves both the setting and the field untouched; so does a folder name
    // that QtPresenter refuses because it cannot be stored.
    if (!platform::CurrentPresenter().PickFolder(resources::kPickCacheFolderTitle, &folder) || folder.empty())
        return;
    m_settings.cacheDirectory = folder;
    m_ui->cacheDirectory->setText(QtFromStoredText(folder));
    NormalizeDirectory();
}

bool CCache::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_ui->cacheDirectory && event->type() == QEvent::FocusOut)
        NormalizeDirectory();
    // The event is passed on, not consumed, so the field still handles its own loss of focus.
    return CAdminPage::eventFilter(watched, event);
}

} // namespace admin
