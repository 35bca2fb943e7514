/*
 * Runs the window side of the cache display: it starts load and refresh jobs on a worker and takes
 * their reports in on the window's thread. StartJob starts the poll timer; each Poll passes queued
 * events through TakeEvent to the tree model, the signals or a message box, then shows the latest
 * status. The end of a job leads to OnJobDone, which may in turn offer a refresh. The find bar
 * filters the same model, and the entry commands act on the tree's current item. While a message
 * box is open, m_inMessage keeps Poll from taking further events.
 */
#include "cache/browser/CCacheBrowser.h"

#include "cache/CacheProgress.h"
#include "cache/browser/CCacheGeneral.h"
#include "cache/browser/CacheTreeModel.h"
#include "platform/Presenter.h"
#include "platform/TextEncoding.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"

#include <QtGui/QBitmap>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QKeySequence>
#include <QtGui/QShortcut>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace cache {
namespace {

constexpr int kIdTree = 101;
constexpr int kIdProgress = 102;
constexpr int kIdStatus = 103;
constexpr auto kPollInterval = std::chrono::milliseconds(15);
// The most time one poll spends taking in batches, so that the window keeps answering.
constexpr qint64 kPollBudgetMs = 10;
// Find opens the sites of its results when there are no more than this many.
constexpr std::size_t kExpandFoundUpTo = 5000;

// Each image takes two neighbouring 16-pixel cells, normal then selected: for i = 2 they start at
// x = 64 and x = 80. The mask is set on the whole strip before cutting, so that the copies carry
// it.
std::array<QIcon, 4> ImagesFromStrip(const QPixmap& strip) {
    QPixmap masked = strip;
    if (!masked.isNull())
        masked.setMask(masked.createMaskFromColor(QColor(128, 0, 128)));
    std::array<QIcon, 4> images;
    for (int i = 0; i < 4; ++i) {
        images[static_cast<std::size_t>(i)].addPixmap(masked.copy(2 * i * 16, 0, 16, 16), QIcon::Normal);
        images[static_cast<std::size_t>(i)].addPixmap(masked.copy((2 * i + 1) * 16, 0, 16, 16), QIcon::Selected);
    }
    return images;
}

// The typed text as stored text (Windows-1252); a character it cannot hold matches nothing.
std::string ToStored(const QString& text, bool* storable) {
    // When storable comes back false the returned text is not to be used as a needle; the caller
    // puts its own in its place.
    const QByteArray utf8 = text.toUtf8();
    std::string stored;
    *storable = platform::Windows1252FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                                              &stored);
    return stored;
}

QString FromStored(std::string_view stored) {
    return QString::fromStdString(platform::Utf8FromWindows1252(stored));
}

// Resource names are read as UTF-8, unlike stored text, which has to go through FromStored.
QString FromName(std::string_view name) {
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

// The site tree has no lines and no buttons at any level: a site opens by a double click or the
// keyboard, as in a tree control without those styles.
class SiteTreeView final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
};

} // namespace

CCacheBrowser::CCacheBrowser(const QPixmap& imageStrip, QWidget* parent)
    : QWidget(parent), m_images(ImagesFromStrip(imageStrip)) {
    // The model has to exist before the tree view below is given it.
    m_model = new CacheTreeModel(m_images, this);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("cacheProgress"));
    m_progress->setProperty("controlId", kIdProgress);
    m_progress->setRange(ProgressCounter::kMinimum, ProgressCounter::kMaximum);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setFixedHeight(20);

    m_tree = new SiteTreeView(this);
    m_tree->setObjectName(QStringLiteral("cacheTree"));
    m_tree->setProperty("controlId", kIdTree);
    m_tree->setAccessibleName(FromName(resources::kNameCacheTree));
    m_tree->setModel(m_model);
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_tree->setRootIsDecorated(false);
    m_tree->setItemsExpandable(true);
    m_tree->setFrameShape(QFrame::StyledPanel);
    m_tree->setFrameShadow(QFrame::Sunken);
    // With this policy Qt emits customContextMenuRequested with a position in the viewport's
    // coordinates, hence the mapping through viewport() and not through the tree itself.
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    m_tree->installEventFilter(this);
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ContextMenu(m_tree->viewport()->mapToGlobal(at)); });

    m_findBar = new QWidget(this);
    m_findBar->setObjectName(QStringLiteral("cacheFindBar"));
    auto* findLayout = new QHBoxLayout(m_findBar);
    findLayout->setContentsMargins(0, 2, 0, 2);
    auto* findLabel = new QLabel(tr("F&ind:"), m_findBar);
    m_findText = new QLineEdit(m_findBar);
    m_findText->setObjectName(QStringLiteral("cacheFindText"));
    m_findText->setPlaceholderText(tr("part of an address"));
    m_findText->setClearButtonEnabled(true);
    // The clear button is a child that Qt makes when it is enabled, so this search has to come
    // after setClearButtonEnabled.
    for (QToolButton* clear : m_findText->findChildren<QToolButton*>())
        clear->setAccessibleName(FromName(resources::kNameFindClear));
    m_findText->installEventFilter(this);
    findLabel->setBuddy(m_findText);
    auto* findClose = m_findClose = new QToolButton(m_findBar);
    findClose->setObjectName(QStringLiteral("cacheFindClose"));
    findClose->setText(QStringLiteral("\u00D7"));
    findClose->setToolTip(tr("Close (Esc)"));
    findClose->setAccessibleName(FromName(resources::kNameFindClose));
    findLayout->addWidget(findLabel);
    findLayout->addWidget(m_findText, 1);
    findLayout->addWidget(findClose);
    m_findBar->hide();
    connect(m_findText, &QLineEdit::textChanged, this, [this](const QString& text) {
        bool storable = true;
        // A typed "é" becomes the single byte 0xE9 and is searched for; a Cyrillic letter has no
        // Windows-1252 byte, so storable turns false. An emptied field gives an empty needle,
        // which shows the whole tree again.
        std::string needle = ToStored(text, &storable);
        // A character no stored address can hold: nothing is found (a NUL never occurs in one).
        m_model->SetFilter(storable ? needle : std::string(1, '\0'));
        ExpandFound();
        ShowFindCount();
    });
    connect(findClose, &QToolButton::clicked, this, &CCacheBrowser::CloseFindBar);

    m_status = new QStatusBar(this);
    m_status->setObjectName(QStringLiteral("cacheStatus"));
    m_status->setProperty("controlId", kIdStatus);
    m_status->setSizeGripEnabled(false);
    m_status->setFixedHeight(20);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_progress);
    layout->addSpacing(3);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_findBar);
    layout->addSpacing(1);
    layout->addWidget(m_status);

    // Anywhere on the page: the shortcut is live while the display is shown, whichever control
    // has the focus.
    auto* find = new QShortcut(QKeySequence::Find, this);
    find->setContext(Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, &CCacheBrowser::OpenFindBar);

    // Only set up here; StartJob starts the timer and Poll stops it when there is nothing left to
    // take in.
    m_poll.setInterval(kPollInterval);
    connect(&m_poll, &QTimer::timeout, this, &CCacheBrowser::Poll);
    setVisible(false); // shown by Build
}

// The worker is joined while the widgets and the model still exist. Unlike the member StopAndJoin,
// this takes in no remaining events, so no signal goes out and no box opens during destruction.
CCacheBrowser::~CCacheBrowser() {
    m_poll.stop();
    m_runner.StopAndJoin();
}

void CCacheBrowser::Build() {
    if (m_built)
        return;
    // Set before the job starts, so that a repeated call cannot start a second load.
    m_built = true;
    setVisible(true);
    m_model->Clear();
    StartJob(RunLoadJob);
}

// Start can fail in two ways. If no worker runs, the user is told and the timer stays as it is; if
// one is still running, the poll is started all the same to take in that worker's events.
void CCacheBrowser::StartJob(CacheJobRunner::Job job) {
    // The root is stored text; the jobs work on the file system's name of it.
    if (!m_runner.Start(m_root.empty() ? std::string() : platform::FileSystemPathFromWindows1252(m_root),
                        std::move(job)) &&
        !m_runner.Busy()) {
        // Nothing runs: the system gave no thread for the job.
        const MessageShown shown(*this);
        platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, resources::kCacheJobNotStarted,
                                                 platform::Buttons::Ok, platform::Icon::Warning);
        return;
    }
    m_poll.start();
}

void CCacheBrowser::RefreshRequest() {
    if (!m_refreshAllowed)
        return;
    platform::Answer answer;
    {
        const MessageShown shown(*this);
        answer = platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle,
                                                          resources::LoadMessage(resources::kIdAskRefresh),
                                                          platform::Buttons::OkCancel, platform::Icon::None);
    }
    if (answer != platform::Answer::Ok)
        return;
    // Two workers never work on the tree at once: a load still running ends first.
    if (m_runner.Busy())
        StopAndJoin();
    // Has to come after the join: ending the old worker leaves the request set, and with it still
    // set the new job would be told to stop and TakeEvent would drop its messages.
    m_runner.SetStopRequest(false);
    StartJob(m_refreshJob);
}

// Once the worker has ended, the loop empties the sink without a time limit. Batches are still
// applied and signals still sent; only message boxes and the follow-up in OnJobDone are left out.
void CCacheBrowser::StopAndJoin() {
    m_runner.StopAndJoin();
    while (TakeEvent(true)) {
    }
    UpdateStatus();
}

bool CCacheBrowser::Busy() {
    return m_runner.Busy() || m_runner.Sink().HasEvents();
}

void CCacheBrowser::Poll() {
    if (m_inMessage || m_messagesHeld)
        return; // a box of ours or of the page is open; its answer comes first
    QElapsedTimer spent;
    spent.start();
    // The time is checked before an event, not during it: a batch begun at 9 ms is finished, and
    // the next one waits for a later tick.
    while (spent.elapsed() < kPollBudgetMs && TakeEvent(false)) {
    }
    UpdateStatus();
    // The timer goes on while a worker runs or events are left, so whatever the time budget cut
    // off is taken up by the next tick.
    if (!m_runner.Busy() && !m_runner.Sink().HasEvents())
        m_poll.stop();
}

void CCacheBrowser::UpdateStatus() {
    CacheProgressSink::Status status = m_runner.Sink().TakeStatus();
    if (status.changed) {
        // Kept even while the find bar holds the status line, so that closing the bar can show the
        // newest text and not the one from before the search.
        m_statusText = FromStored(status.text);
        if (!m_findBar->isVisible())
            m_status->showMessage(m_statusText);
    }
    m_progress->setValue(status.position);
}

// Takes one event and returns whether there was one, so callers loop until false. Events come out
// one by one, which keeps batches, messages and refresh signals in the order the sink gives them.
bool CCacheBrowser::TakeEvent(bool dropMessages) {
    std::optional<CacheEvent> event = m_runner.Sink().TakeEvent();
    if (!event)
        return false;
    switch (event->type) {
    case CacheEvent::Type::Batch: {
        // The root is opened only by the batch that brings it. Later batches leave it alone, so a
        // root the user has closed meanwhile stays closed.
        const bool hadRoot = m_model->Tree().RootItem() != CacheTree::kNoItem;
        m_model->ApplyBatch(*event->batch);
        const CacheTree::ItemId root = m_model->Tree().RootItem();
        if (!hadRoot && root != CacheTree::kNoItem && !m_model->Filtering())
            m_tree->expand(m_model->IndexOf(root));
        break;
    }
    case CacheEvent::Type::RefreshBegin:
        emit refreshBegin();
        break;
    case CacheEvent::Type::RefreshEnd:
        emit refreshEnd();
        break;
    case CacheEvent::Type::Message: {
        // Once the page has asked the worker to stop (messages 149 and 150), what it had to say
        // before is stale: the box would show after the page's own. The stop request releases a
        // worker that waits for the answer.
        if (dropMessages || StopRequest())
            break;
        // Timer ticks may arrive while the box is open. The mark makes Poll return at once, so
        // later events wait in the sink until this one is answered.
        const MessageShown shown(*this);
        // The ticket ties the answer to the question the worker asked.
        m_runner.Sink().Answer(event->ticket,
                               platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, event->text,
                                                                        event->buttons, platform::Icon::None));
        break;
    }
    case CacheEvent::Type::JobDone:
        // The worker is joined and its last status shown before OnJobDone, which may open a box or
        // start the next job on the same runner.
        m_runner.Join();
        UpdateStatus();
        // With messages dropped, only the end of the job is reported: OnJobDone could ask about a
        // refresh in the middle of StopAndJoin.
        if (!dropMessages)
            OnJobDone(event->result);
        else
            emit jobFinished();
        break;
    }
    return true;
}

void CCacheBrowser::OnJobDone(int code) {
    // The search is run again with the same text now that the job has ended, and the opened sites
    // and the count are brought in line with the new result.
    if (m_model->Filtering()) {
        m_model->SetFilter(m_model->FilterText());
        ExpandFound();
        ShowFindCount();
    }
    // Sent before the refresh offer, so listeners hear of this job's end before another can begin.
    emit jobFinished();
    // Without an index the load offers to build one.
    if (JobOutcome::Loaded(code) && JobOutcome::ResultOf(code) == static_cast<int>(LoadResult::NoIndex))
        RefreshRequest();
}

CacheTree::ItemId CCacheBrowser::SelectedItem() const {
    return m_model->ItemOf(m_tree->currentIndex());
}

void CCacheBrowser::ContextMenu(const QPoint& globalPoint) {
    // Callers pass a screen position, while indexAt expects viewport coordinates. A point on empty
    // space gives an invalid index and changes nothing.
    const QModelIndex index = m_tree->indexAt(m_tree->viewport()->mapFromGlobal(globalPoint));
    if (!index.isValid())
        return;
    // The commands read the current item only when they run, so the clicked item has to become
    // current before the menu opens.
    m_tree->setCurrentIndex(index);
    // The root, sites and the note lines have no "/": they get the selection only.
    if (!m_model->Text(m_model->ItemOf(index)).contains(QLatin1Char('/')))
        return;
    // Made on first use and kept; until then Menu() returns null.
    if (m_menu == nullptr) {
        m_menu = new QMenu(window());
        m_menu->setObjectName(QStringLiteral("cacheMenu"));
        auto add = [this](const QString& text, int id) {
            QAction* action = m_menu->addAction(text);
            action->setData(id);
            // The id is captured by value because the connection outlives this call. Find is
            // handled here; the other ids go out through the command signal and take effect when
            // they are passed back to OnCommand.
            connect(action, &QAction::triggered, this, [this, id] {
                if (id == ID_CACHE_FIND)
                    OpenFindBar();
                else
                    emit command(id);
            });
        };
        add(tr("&Open"), ID_CACHE_OPEN);
        add(tr("&Remove"), ID_CACHE_REMOVE);
        m_menu->addSeparator();
        add(tr("&Properties"), ID_CACHE_PROPERTIES);
        m_menu->addSeparator();
        // The part after the tab is only text in the shortcut column; the key itself is handled by
        // the QShortcut made in the constructor.
        add(tr("&Find in Cache...\tCtrl+F"), ID_CACHE_FIND);
    }
    // popup returns at once, so a choice arrives later through the triggered signal.
    m_menu->popup(globalPoint);
}

void CCacheBrowser::ContextMenuForSelection() {
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid())
        return;
    // Scrolling comes first because visualRect depends on the scroll position, and ContextMenu
    // finds the item again by the point computed from it.
    m_tree->scrollTo(current);
    ContextMenu(m_tree->viewport()->mapToGlobal(m_tree->visualRect(current).center()));
}

void CCacheBrowser::OnCommand(int id) {
    switch (id) {
    case ID_CACHE_OPEN:
        Open();
        break;
    case ID_CACHE_REMOVE:
        Remove();
        break;
    case ID_CACHE_PROPERTIES:
        Properties();
        break;
    case ID_CACHE_FIND:
        OpenFindBar();
        break;
    default:
        break;
    }
}

void CCacheBrowser::Open() {
    const CacheTree::ItemId item = SelectedItem();
    if (item == CacheTree::kNoItem)
        return;
    const std::string address(m_model->Tree().Text(item));
    // An address that is not openable is passed over silently.
    if (IsOpenableCacheAddress(address))
        platform::CurrentPresenter().OpenAddress(address);
}

// The entry is removed from the cache before the tree item goes, since the item supplies the
// address.
void CCacheBrowser::Remove() {
    const CacheTree::ItemId item = SelectedItem();
    if (item == CacheTree::kNoItem)
        return;
    // A file already gone is not reported: the item goes all the same.
    RemoveCacheEntry(m_root, m_model->Tree().Text(item));
    m_model->RemoveItem(item);
}

void CCacheBrowser::Properties() {
    const CacheTree::ItemId item = SelectedItem();
    if (item == CacheTree::kNoItem)
        return;
    const std::string url(m_model->Tree().Text(item));
    const CacheEntryProperties properties = ReadCacheEntryProperties(m_root, url);
    // Covers both outcomes, the sheet and the failure text, so the poll takes no events while
    // either is open.
    const MessageShown shown(*this);
    if (properties.header)
        ShowCacheFileProperties(window(), url, *properties.header);
    else
        platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, properties.failure,
                                                 platform::Buttons::Ok, platform::Icon::None);
}

// The bar is shown first because ShowFindCount does nothing while it is hidden. An earlier text is
// selected, so typing replaces it.
void CCacheBrowser::OpenFindBar() {
    m_findBar->show();
    m_findText->setFocus();
    m_findText->selectAll();
    ShowFindCount();
}

void CCacheBrowser::CloseFindBar() {
    if (!m_findBar->isVisible())
        return;
    // Remembered as an item id before the filter changes; its model index is looked up afresh
    // afterwards, since rows differ between the filtered and the whole tree.
    const CacheTree::ItemId selected = SelectedItem();
    m_findBar->hide();
    {
        // Without the blocker, clearing the field would run the textChanged handler and its
        // search; the filter is removed once, just below.
        const QSignalBlocker quiet(m_findText);
        m_findText->clear();
    }
    m_model->SetFilter({});
    const CacheTree::ItemId root = m_model->Tree().RootItem();
    if (root != CacheTree::kNoItem)
        m_tree->expand(m_model->IndexOf(root));
    // A removed item can no longer be selected, so the current index is then left as the view has
    // it.
    if (selected != CacheTree::kNoItem && !m_model->Tree().IsRemoved(selected)) {
        const QModelIndex index = m_model->IndexOf(selected);
        m_tree->setCurrentIndex(index);
        m_tree->scrollTo(index);
    }
    m_status->showMessage(m_statusText);
    m_tree->setFocus();
}

// The status line has two uses: the number found while a filter is set, otherwise the worker's
// latest text.
void CCacheBrowser::ShowFindCount() {
    if (!m_findBar->isVisible())
        return;
    if (!m_model->Filtering()) {
        m_status->showMessage(m_statusText);
        return;
    }
    const std::size_t found = m_model->Matches();
    m_status->showMessage(found == 1 ? tr("1 document found")
                                     : tr("%1 documents found").arg(static_cast<qulonglong>(found)));
}

// Opens the root whatever the number found, and the sites only up to the limit: 5000 matches open
// them, 5001 do not. The work on the window's thread thus stays bounded.
void CCacheBrowser::ExpandFound() {
    if (!m_model->Filtering())
        return;
    const CacheTree::ItemId root = m_model->Tree().RootItem();
    if (root != CacheTree::kNoItem)
        m_tree->expand(m_model->IndexOf(root));
    if (m_model->Matches() > kExpandFoundUpTo)
        return;
    const QModelIndex rootIndex = m_model->IndexOf(root);
    if (!rootIndex.isValid())
        return; // nothing found below it
    // Under a filter the model's rows are only the sites with matches, so no other site is opened.
    for (int row = 0; row < m_model->rowCount(rootIndex); ++row)
        m_tree->expand(m_model->index(row, 0, rootIndex));
}

// Returning true ends an event here, so the tree or the field never sees it. Everything else goes
// to QWidget.
bool CCacheBrowser::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_tree &&
            (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && key->modifiers() == Qt::ShiftModifier))) {
            ContextMenuForSelection();
            return true;
        }
        if (watched == m_findText && key->key() == Qt::Key_Escape) {
            CloseFindBar();
            return true;
        }
    }
    // A menu request from the keyboard has no useful mouse position, so the menu is placed at the
    // selected item; requests from the mouse go on to customContextMenuRequested.
    if (watched == m_tree && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        ContextMenuForSelection();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace cache
