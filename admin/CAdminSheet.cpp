#include "admin/CAdminSheet.h"

#include "admin/Artwork.h"
#include "admin/CAboutDlg.h"
#include "admin/CAdminPage.h"
#include "admin/pages/CCache.h"
#include "admin/pages/CDialing.h"
#include "admin/pages/CGeneral.h"
#include "admin/pages/CGroups.h"
#include "admin/pages/CLogging.h"
#include "admin/pages/CResources.h"
#include "admin/pages/CStatistics.h"
#include "resources/Strings.h"
#include "service/FirstTimeSetup.h"
#include "settings/LocalHostName.h"
#include "settings/SheetSave.h"
#include "settings/SocketLayer.h"

#include <QtCore/QTimer>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QVBoxLayout>

namespace admin {
namespace {

QString Message(int id) {
    return QString::fromStdString(std::string(resources::LoadMessage(id)));
}

} // namespace

const std::vector<PageSlot>& PageTable() {
    static const std::vector<PageSlot> table = {
        {100, "General Properties", "1-general",
         [](SheetSettings& s) -> CAdminPage* { return new CGeneral(s.general); }},
        {400, "Statistics", "2-statistics",
         [](SheetSettings& s) -> CAdminPage* { return new CStatistics(s.statistics); }},
        {300, "Internet Connection", "3-internet-connection",
         [](SheetSettings& s) -> CAdminPage* { return new CDialing(s.internetConnection); }},
        {500, "Allowed Connections", "4-allowed-connections",
         [](SheetSettings& s) -> CAdminPage* { return new CGroups(s.allowedConnections); }},
        {141, "Logging", "5-logging", [](SheetSettings& s) -> CAdminPage* { return new CLogging(s.logging); }},
        {200, "Web Cache", "6-web-cache", [](SheetSettings& s) -> CAdminPage* { return new CCache(s.webCache); }},
        {700, "Resources", "7-resources", [](SheetSettings& s) -> CAdminPage* { return new CResources(s.resources); }},
    };
    return table;
}

CAdminSheet::CAdminSheet() {
    setObjectName(QStringLiteral("adminSheet"));
    setWindowTitle(Message(resources::kIdSheetCaption));
    setModal(true);

    // The first-run check, asked before anything is loaded: a store that cannot be read is no
    // first run (setup would write the defaults over it wherever a write still lands), and its
    // pages would only report every value unreadable.
    std::string why;
    const service::Installation installation = service::FindInstallation(&why);
    if (installation == service::Installation::Unreadable) {
        SayStoreUnreadable(why);
        return; // no pages: running the sheet shows nothing
    }
    m_settings.emplace(); // every page's settings, loaded in the sheet's order

    SocketVersion offered = 0;
    if (CurrentSocketLayer().Startup(kSocketVersion11, &offered) != 0)
        return;
    m_socketsStarted = true;
    if (!SocketVersionUsable(offered))
        return; // no pages: running the sheet shows nothing

    LocalHostName() = QueryLocalHostName();
    m_settings->general.serverName = QueryComputerName();

    if (installation == service::Installation::NotInstalled) {
        service::RunFirstTimeSetup(m_settings->SetupPages());
        // The defaults just written are what the pages hold: not another program's change.
        m_settings->RememberStored();
    }

    setWindowIcon(Icon128());

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("sheetTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // All seven tabs stay in view, whole: the sheet grows to fit them rather than scroll them.
    m_tabs->setUsesScrollButtons(false);
    m_tabs->setElideMode(Qt::ElideNone);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("sheetPages"));
    m_stack->setFrameShape(QFrame::StyledPanel);
    for (const PageSlot& slot : PageTable()) {
        if (slot.create == nullptr)
            continue; // controls not built yet; the settings are loaded and saved all the same
        CAdminPage* page = slot.create(*m_settings);
        m_pages.push_back({&slot, page});
        m_tabs->addTab(page->Title());
        m_stack->addWidget(page);
        connect(page, &CAdminPage::modifiedChanged, this, &CAdminSheet::UpdateApplyButton);
    }
    connect(m_tabs, &QTabBar::currentChanged, this, &CAdminSheet::OnTabChanged);

    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("sheetOk"));
    m_ok->setProperty("controlId", kIdOk);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("sheetCancel"));
    m_cancel->setProperty("controlId", kIdCancel);
    m_apply = new QPushButton(tr("&Apply"), this);
    m_apply->setObjectName(QStringLiteral("sheetApply"));
    m_apply->setProperty("controlId", kIdApply);
    m_apply->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, &CAdminSheet::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CAdminSheet::reject);
    connect(m_apply, &QPushButton::clicked, this, &CAdminSheet::Apply);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    layout->addWidget(m_tabs);
    layout->addWidget(m_stack, 1);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // Keyboard page switching, through the same leave-and-activate steps as a click.
    auto step = [this](int delta) {
        if (PageCount() > 0)
            SetActivePage((m_active + delta + PageCount()) % PageCount());
    };
    for (auto key : {QKeySequence(Qt::CTRL | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageDown)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(1); });
    for (auto key : {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), QKeySequence(Qt::CTRL | Qt::Key_PageUp)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, [step] { step(-1); });
}

CAdminSheet::~CAdminSheet() {
    ShutDownSockets();
    LocalHostName().clear();
    for (auto it = m_pages.rbegin(); it != m_pages.rend(); ++it)
        delete it->page;
    m_pages.clear();
}

int CAdminSheet::RunModal() {
    if (m_pages.empty())
        return -1;
    return exec();
}

void CAdminSheet::showEvent(QShowEvent* event) {
    if (!m_initialised && !m_pages.empty()) {
        m_initialised = true;
        OnInitDialog();
    }
    QDialog::showEvent(event);
}

void CAdminSheet::OnInitDialog() {
    // This platform's windows have no system menu of their own: the same menu opens from the
    // context menu of the tabs and of the button row, and with Alt+Space.
    m_systemMenu = new QMenu(this);
    m_systemMenu->setObjectName(QStringLiteral("sheetSystemMenu"));
    QString about = Message(resources::kIdAboutItem);
    if (!about.isEmpty()) {
        m_systemMenu->addSeparator();
        QAction* item = m_systemMenu->addAction(about);
        item->setData(kAboutCommand);
        connect(item, &QAction::triggered, this, [this] { OnSysCommand(kAboutCommand); });
    }
    auto popUp = [this](QWidget* from, const QPoint& at) {
        if (!m_systemMenu->isEmpty())
            m_systemMenu->popup(from->mapToGlobal(at));
    };
    for (QWidget* w : {static_cast<QWidget*>(this), static_cast<QWidget*>(m_tabs)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [popUp, w](const QPoint& at) { popUp(w, at); });
    }
    connect(new QShortcut(QKeySequence(Qt::ALT | Qt::Key_Space), this), &QShortcut::activated, this,
            [this, popUp] { popUp(this, QPoint(0, 0)); });

    m_active = -1;
    m_switching = true;
    m_tabs->setCurrentIndex(0);
    m_stack->setCurrentIndex(0);
    m_switching = false;
    m_active = 0;
    Page(0)->Activate();
    UpdateDefaultButton();

    // Said once, over the sheet, before anything can be edited: no change made here will last.
    QTimer::singleShot(0, this, [] { WarnWhenStoreReadOnly(); });
}

void CAdminSheet::OnSysCommand(int command) {
    if ((command & ~0xF) == kAboutCommand) {
        CAboutDlg about(this);
        about.exec();
    }
}

bool CAdminSheet::SetActivePage(int index) {
    if (index < 0 || index >= PageCount())
        return false;
    if (index != m_active)
        m_tabs->setCurrentIndex(index); // runs OnTabChanged
    return m_active == index;
}

void CAdminSheet::OnTabChanged(int index) {
    if (m_switching || index == m_active)
        return;
    if (CAdminPage* current = ActivePage(); current && !current->OnKillActive()) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_active);
        m_switching = false;
        return;
    }
    m_active = index;
    m_stack->setCurrentIndex(index);
    Page(index)->Activate();
    UpdateDefaultButton();
}

PageSettings& CAdminSheet::SettingsOf(int index) {
    const PageSlot* slot = m_pages.at(index).slot;
    return *m_settings->Pages().at(static_cast<std::size_t>(slot - PageTable().data()));
}

bool CAdminSheet::ApplyPages(bool closing) {
    CAdminPage* current = ActivePage();
    if (current && !current->OnKillActive())
        return false;
    std::vector<int> shown;
    std::vector<PageToSave> toSave;
    for (int i = 0; i < PageCount(); ++i) {
        if (!Page(i)->HasBeenShown())
            continue;
        Page(i)->PrepareSave();
        shown.push_back(i);
        toSave.push_back({&SettingsOf(i), Page(i)->Title().toStdString()});
    }
    // All pages in one transaction. A failure has been said and leaves the sheet as it was, its
    // changes still to apply (OK keeps it open; Cancel closes it): the page left for the save is
    // shown again, and what was changed stays marked so.
    SaveResult saved = SavePagesTogether(toSave);
    if (!saved.saved) {
        std::vector<CAdminPage*> modified;
        for (const AddedPage& added : m_pages) {
            if (added.page->IsModified())
                modified.push_back(added.page);
        }
        if (current)
            current->Activate();
        for (CAdminPage* page : modified)
            page->SetModified(true);
        return false;
    }
    if (!closing) {
        for (std::size_t k : saved.kept) {
            toSave[k].settings->Reload();
            Page(shown[k])->SettingsReloaded();
        }
    }
    for (int i : shown) {
        if (!Page(i)->OnApply()) {
            SetActivePage(i);
            return false;
        }
    }
    for (const AddedPage& added : m_pages)
        added.page->SetModified(false);
    // After Apply the visible page is activated again; after OK the sheet closes.
    if (!closing && current)
        current->Activate();
    return true;
}

bool CAdminSheet::Apply() {
    return ApplyPages(false);
}

void CAdminSheet::accept() {
    if (!m_pages.empty() && !ApplyPages(true))
        return;
    QDialog::accept();
}

void CAdminSheet::reject() {
    if (CAdminPage* current = ActivePage(); current && !current->OnQueryCancel())
        return;
    for (const AddedPage& added : m_pages) {
        if (added.page->HasBeenShown())
            added.page->OnCancel();
    }
    QDialog::reject();
}

void CAdminSheet::done(int result) {
    ShutDownSockets();
    QDialog::done(result);
}

void CAdminSheet::ShutDownSockets() {
    if (m_socketsStarted) {
        m_socketsStarted = false;
        CurrentSocketLayer().Cleanup();
    }
}

void CAdminSheet::UpdateApplyButton() {
    bool modified = false;
    for (const AddedPage& added : m_pages)
        modified = modified || added.page->IsModified();
    m_apply->setEnabled(modified);
}

void CAdminSheet::UpdateDefaultButton() {
    QPushButton* pageDefault = ActivePage() ? ActivePage()->DefaultButton() : nullptr;
    m_ok->setDefault(pageDefault == nullptr);
    if (pageDefault)
        pageDefault->setDefault(true);
}

} // namespace admin
