#pragma once
// The cache browse display: a progress bar (102) over the site tree (101) over a status bar
// (103), filled by the load of the cache index and rebuilt by a refresh, both on a worker. The
// worker's reports reach the window through its sink, which a timer here reads: statuses and
// progress as they stand, batches of items, messages and the refresh's start and end in order.
// The context menu and the entry commands (Open, Remove, Properties) act on the selected
// document; Ctrl+F opens a find bar under the tree.

#include "cache/CacheEntry.h"
#include "cache/CacheJobRunner.h"
#include "cache/CacheTree.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <array>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QTreeView;

namespace cache {

class CacheTreeModel;

/// The context menu's commands are the ids of CacheCommandIds.
class CCacheBrowser : public QWidget, public CacheCommandIds {
    Q_OBJECT

public:
    /// `imageStrip`: bitmap 131, eight 16-pixel images side by side on the mask colour
    /// RGB(128, 0, 128).
    explicit CCacheBrowser(const QPixmap& imageStrip, QWidget* parent = nullptr);
    /// Stops a running worker and waits for it.
    ~CCacheBrowser() override;

    /// The cache root, handed over by the page on every activation; the next job works on a copy.
    void SetRootPath(const std::string& root) { m_root = root; }
    const std::string& RootPath() const { return m_root; }

    /// The first call shows the display and starts the load; later calls do nothing.
    void Build();
    bool IsBuilt() const { return m_built; }
    /// Asks message 133; on OK clears the stop request and starts a refresh (after ending a load
    /// that still runs: one worker at a time). Does nothing while refreshes are not allowed.
    void RefreshRequest();
    /// Whether a refresh may start at all (it may unless told otherwise). Pictures of the pages
    /// show the cache as it is: nothing asks about a refresh, and nothing is written into it.
    void SetRefreshAllowed(bool allowed) { m_refreshAllowed = allowed; }
    /// The page's stop request.
    void SetStopRequest(bool stop) { m_runner.SetStopRequest(stop); }
    bool StopRequest() const { return m_runner.StopRequest().load(); }
    /// Sets the stop request, waits for the worker and takes in what it said before it ended
    /// (messages it waited on are dropped).
    void StopAndJoin();
    /// Whether a worker runs or what it said has not all been taken in yet.
    bool Busy();
    /// Set while the page shows a box of its own (149, 150): the worker's boxes wait until it
    /// is answered, and are dropped if the answer stops the worker.
    void HoldMessages(bool hold) { m_messagesHeld = hold; }

    /// The context menu of the item at `globalPoint`: selects it; documents get the menu.
    void ContextMenu(const QPoint& globalPoint);
    /// The same for the selected item (Shift+F10 and the menu key).
    void ContextMenuForSelection();
    void OnCommand(int id);
    void Open();
    void Remove();
    void Properties();

    void OpenFindBar();
    void CloseFindBar();

    QTreeView* Tree() const { return m_tree; }
    CacheTreeModel* Model() const { return m_model; }
    QMenu* Menu() const { return m_menu; }
    QStatusBar* StatusBar() const { return m_status; }
    QProgressBar* ProgressBar() const { return m_progress; }
    QLineEdit* FindText() const { return m_findText; }
    QWidget* FindBar() const { return m_findBar; }
    QToolButton* FindClose() const { return m_findClose; }

    /// The job a refresh runs (RunRefreshJob unless replaced, as tests do to hold a refresh open).
    void SetRefreshJob(CacheJobRunner::Job job) { m_refreshJob = std::move(job); }

    /// Takes in what the worker said: the timer's work, for tests and screenshots to call.
    void Poll();

signals:
    /// Posted by the refresh worker: ID_CACHE_REFRESH_BEGIN and ID_CACHE_REFRESH_END.
    void refreshBegin();
    void refreshEnd();
    /// A command chosen in the context menu, for the page to pass back (menu 148's route).
    void command(int id);
    /// A job has ended and all it said has been taken in.
    void jobFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartJob(CacheJobRunner::Job job);
    bool TakeEvent(bool dropMessages);
    void OnJobDone(int code);
    void UpdateStatus();
    void ShowFindCount();
    CacheTree::ItemId SelectedItem() const;
    void ExpandFound();

    // Marks a box of ours as open while it lives: the poll leaves the worker's events until it
    // is answered.
    class MessageShown {
    public:
        explicit MessageShown(CCacheBrowser& browser) : m_browser(browser) { m_browser.m_inMessage = true; }
        ~MessageShown() { m_browser.m_inMessage = false; }
        MessageShown(const MessageShown&) = delete;
        MessageShown& operator=(const MessageShown&) = delete;

    private:
        CCacheBrowser& m_browser;
    };

    std::string m_root;
    bool m_built = false;
    bool m_inMessage = false;
    bool m_refreshAllowed = true;
    bool m_messagesHeld = false;
    CacheJobRunner::Job m_refreshJob = RunRefreshJob;
    CacheJobRunner m_runner;
    QTimer m_poll;
    std::array<QIcon, 4> m_images;
    CacheTreeModel* m_model = nullptr;
    QProgressBar* m_progress = nullptr;
    QTreeView* m_tree = nullptr;
    QStatusBar* m_status = nullptr;
    QWidget* m_findBar = nullptr;
    QLineEdit* m_findText = nullptr;
    QToolButton* m_findClose = nullptr;
    QMenu* m_menu = nullptr;
    QString m_statusText; // the worker's latest status, shown again when find closes
};

} // namespace cache
