// The Web Cache page and its cache browser, driven by clicks and typing: the settings and their
// rules, "Expire Cache", the tree of a fixture cache, the refresh and the page's OK, Apply and
// Cancel while it runs, the context menu with Open, Remove and Properties, the find bar, and
// closing the sheet in the middle of a load or a refresh.

#include "admin/RunSheet.h"
#include "admin/pages/CCache.h"
#include "cache/CacheIndex.h"
#include "cache/CacheName.h"
#include "cache/browser/CCacheBrowser.h"
#include "cache/browser/CacheTreeModel.h"
#include "platform/DefaultDirectories.h"
#include "resources/Strings.h"
#include "tests/admin/WidgetTestSupport.h"
#include "tests/cache/CacheFixture.h"
#include "tests/service/ControlPeer.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QMenu>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QTreeView>
#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <thread>

namespace admin_test {
namespace {

namespace fs = std::filesystem;
using cache::CCacheBrowser;
using cache_fixture::WriteFile;
using service_test::ControlPeer;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Control ids. The ones up to kMaxSize are looked up on the page with PageButton, PageEdit or
// Control. kApply, kOk and kCancel belong to the sheet itself and go to Click and Button.
constexpr int kCaching = 2000, kExpire = 2013, kDays = 2002, kDirectory = 2003, kFolder = 2012, kChanneling = 2001,
              kMasterProxy = 2005, kPort = 2004, kBrowse = 2011, kRefresh = 2008, kExpireCache = 2009, kDefault = 2010,
              kBrowseMode = 2006, kStatsMode = 2007, kStats = 1016, kMaxSize = 2014, kApply = 0x3021, kOk = 1,
              kCancel = 2;

// Copies the resource text into a std::string so that it compares directly with what the presenter
// recorded. It serves for messages shown exactly as stored. Where a message carries a path or a
// cause, the tests spell out the finished sentence instead.
std::string Message(int id) {
    return std::string(resources::LoadMessage(id));
}

// Fixture around one sheet and its cache page. Page, Browser, Model and Tree go through m_index,
// which is -1 until ShowCache or the test itself sets it, so the page has to be found before any
// of them is called. Files that the first load shall see must be written before the page is shown.
class CachePageTest : public SheetTest {
protected:
    std::string Root() const { return platform::DefaultCacheDirectory(); }

    // A cache root with an empty index, unless a test says otherwise.
    void SetUp() override {
        SheetTest::SetUp();
        // An index file with nothing in it still counts as an index. Without the file the load
        // raises message 133 and offers a refresh, and tests that list the recorded messages
        // exactly would have to allow for that.
        WriteFile(fs::path(Root()) / "!Proxy.fat", "");
    }

    /// Opens the sheet and shows the Web Cache page; `answers` answer the messages from then on.
    void ShowCache(std::deque<platform::Answer> answers = {}) {
        OpenSheet();
        m_sheet->activateWindow();
        // Focus changes and key events reach the fields as they would for a user only in an active
        // window, and several tests depend on a field noticing that it lost the focus. A failed
        // ASSERT here ends ShowCache alone; the calling test goes on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
        // Set between opening the sheet and clicking the tab, so that questions raised by the
        // opening take none of these answers and the first one is left for the cache page.
        m_presenter.answers = std::move(answers);
        m_index = PageIndex(200);
        ClickTab(m_index);
        ASSERT_EQ(m_sheet->ActiveIndex(), m_index);
    }
    // The cast is unchecked and holds only while m_index is the index of the cache page.
    admin::CCache* Page() { return static_cast<admin::CCache*>(m_sheet->Page(m_index)); }
    CCacheBrowser* Browser() { return Page()->Browser(); }
    cache::CacheTreeModel* Model() { return Browser()->Model(); }
    QTreeView* Tree() { return Browser()->Tree(); }
    QAbstractButton* PageButton(int id) { return Control<QAbstractButton>(Page(), id); }
    QLineEdit* PageEdit(int id) { return Control<QLineEdit>(Page(), id); }
    void ClickPage(int id) { QTest::mouseClick(PageButton(id), Qt::LeftButton); }
    // Types as a user would: the old text is selected, so the first key replaces it. Moving the
    // focus here also leaves the field that had it, which makes the directory field take its
    // leaving steps.
    void TypePage(int id, const QString& text) {
        QLineEdit* edit = PageEdit(id);
        edit->setFocus();
        edit->selectAll();
        // Typing an empty string sends no key at all and would leave the old text in place, so the
        // selection is deleted with Backspace.
        if (text.isEmpty())
            QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    /// Waits until the browser's worker has ended and all it said is taken in.
    void WaitForBrowser() {
        // The macro runs the event loop while it waits, so the browser can go on taking in what
        // its worker posted. The last processEvents handles what was still queued when Busy turned
        // false.
        QTRY_VERIFY_WITH_TIMEOUT(!Browser()->Busy(), 60000);
        QCoreApplication::processEvents();
    }

    /// The shown tree as `norvo cache list` prints it.
    std::string Shown(const QModelIndex& parent = {}, int depth = 0) {
        std::string out;
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            QModelIndex index = Model()->index(row, 0, parent);
            out += std::string(2 * depth, ' ') + index.data().toString().toStdString() + "\n";
            out += Shown(index, depth + 1);
        }
        return out;
    }
    // Depth-first search for an item whose whole text is equal, case included, so "host.example"
    // does not find "Host.example". The first hit wins, and an invalid index means that there is
    // none. Tests look an item up again after a change to the model instead of keeping its index.
    QModelIndex Find(const QString& text, const QModelIndex& parent = {}) {
        for (int row = 0; row < Model()->rowCount(parent); ++row) {
            QModelIndex index = Model()->index(row, 0, parent);
            if (index.data().toString() == text)
                return index;
            if (QModelIndex found = Find(text, index); found.isValid())
                return found;
        }
        return {};
    }
    /// A right click on the item showing `text` (the platform's context menu request).
    void RightClick(const QModelIndex& index) {
        // An item outside the visible area has no usable rectangle, so it is scrolled into view
        // before its centre is taken. sendEvent returns after the handler has run, which lets the
        // callers check the menu and the selection right away.
        Tree()->scrollTo(index);
        QPoint at = Tree()->visualRect(index).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, Tree()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(Tree()->viewport(), &event);
    }
    // Picks the action by the command id stored in its data, so the tests do not depend on the
    // menu's wording or order. The menu must exist already, which takes a right click or a menu
    // key on a document first. The result is null when no action carries the id.
    QAction* MenuAction(int id) {
        for (QAction* action : Browser()->Menu()->actions()) {
            if (action->data().toInt() == id)
                return action;
        }
        return nullptr;
    }
    /// The fixture store and its index (ending with the notes of a stopped refresh), with the
    /// documents that the commands act on at the files the naming rule gives them.
    void MakeFixtureCache() {
        // To be called before ShowCache, since the load that fills the tree reads the index when
        // the page is shown. The index written here replaces the empty one from SetUp.
        cache_fixture::MakeStore(Root());
        WriteFile(fs::path(Root()) / "!Proxy.fat",
                  std::string(cache_fixture::kIndex) + std::string(cache::kStoppedNoteLines));
        PutDocument("http://hostname/a", "hostname/a\nDate: Mon, 01 Jan 1996 00:00:00 GMT\n");
        PutDocument("http://hostname/pics/logo.gif", "hostname/pics/logo.gif\r\n");
        // The length in the header is deliberately not that of the body: "<html>" has 6 bytes, the
        // header says 1234. The Properties test can thus tell a value read from the header from a
        // measured one.
        PutDocument("http://hostname:80/index.html", "hostname:80/index.html\r\nContent-Type: text/html\r\n"
                                                     "Content-length: 1234\r\n\r\n<html>");
    }
    void PutDocument(const std::string& address, std::string_view content) {
        // The path comes from the same naming function that the tests use later to find the file,
        // so no test has to know how file names are built.
        WriteFile(cache::CacheFileForUrl(Root(), address).path, content);
    }

    int m_index = -1;
};

// A refresh that runs until it is asked to stop, as a long walk over a large cache does.
int HeldRefresh(const std::string&, cache::CacheProgressSink& sink, const std::atomic<bool>& stop) {
    // Runs in place of the real refresh once it is handed to SetRefreshJob. It posts the begin
    // event first, and the tests wait for the Refresh button to go grey before they act on the
    // running job.
    cache::CacheEvent begin;
    begin.type = cache::CacheEvent::Type::RefreshBegin;
    sink.Post(std::move(begin));
    sink.ShowStatusMessage(134, {}, cache::StatusMark::Step);
    // The stop flag is the only way out of this loop. A test that starts this job has to end it
    // through Apply, OK, Cancel or closing the sheet; WaitForBrowser alone would wait until its
    // time limit.
    while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    sink.ShowStatusMessage(151, {}, cache::StatusMark::Reset);
    cache::CacheEvent end;
    end.type = cache::CacheEvent::Type::RefreshEnd;
    sink.Post(std::move(end));
    return cache::JobOutcome::Encode(cache::JobOutcome::Kind::Refresh, 1);
}

TEST_F(CachePageTest, ControlsAndDefaultsOfAFirstRun) {
    ShowCache();
    EXPECT_EQ(admin::CaptionText(PageButton(kCaching)->text()), "Enable WWW Proxy Caching");
    EXPECT_EQ(admin::CaptionText(PageButton(kExpire)->text()), "Expire files after (days):");
    EXPECT_EQ(admin::CaptionText(PageButton(kChanneling)->text()), "Enable Proxy-Proxy Channeling");
    EXPECT_EQ(admin::CaptionText(PageButton(kFolder)->text()), "...");
    EXPECT_EQ(admin::CaptionText(PageButton(kRefresh)->text()), "Refresh");
    EXPECT_EQ(admin::CaptionText(PageButton(kExpireCache)->text()), "Expire Cache");
    EXPECT_EQ(admin::CaptionText(PageButton(kDefault)->text()), "Default");
    EXPECT_EQ(PageButton(kCaching)->objectName(), "cacheCachingEnabled");
    EXPECT_EQ(Control<QWidget>(Page(), kBrowse), Browser());

    EXPECT_TRUE(PageButton(kCaching)->isChecked());
    EXPECT_TRUE(PageButton(kExpire)->isChecked());
    EXPECT_EQ(PageEdit(kDays)->text(), "20");
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), Root());
    EXPECT_FALSE(PageButton(kChanneling)->isChecked());
    EXPECT_EQ(PageEdit(kMasterProxy)->text(), "");
    EXPECT_FALSE(PageEdit(kMasterProxy)->isEnabled());
    EXPECT_EQ(PageEdit(kPort)->text(), "8080");
    EXPECT_FALSE(PageEdit(kPort)->isEnabled());
    EXPECT_FALSE(PageButton(kDefault)->isEnabled()) << "all defaults in place";
    EXPECT_TRUE(PageButton(kExpireCache)->isEnabled());
    EXPECT_TRUE(PageButton(kRefresh)->isEnabled());
    for (int hidden : {kBrowseMode, kStatsMode, kStats, kMaxSize})
        EXPECT_FALSE(Control<QWidget>(Page(), hidden)->isVisible()) << hidden;
    EXPECT_TRUE(Control<QRadioButton>(Page(), kBrowseMode)->isChecked());
    EXPECT_TRUE(Browser()->isVisible());
    for (const std::string& text : m_presenter.Texts())
        EXPECT_EQ(text, ReadFailed()) << "only the other pages' first-run messages";
    WaitForBrowser();
}

TEST_F(CachePageTest, LoadFallsBackToDefaultsWithMessage104Once) {
    admin::SheetSettings settings;
    // Stores the defaults of the pages before single values are changed. The other pages then find
    // what they read and raise no first-run message, so a message recorded later can be put down
    // to the cache page.
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
    PutDword("\\Cache", "DaysCached", 0xFFFFFFFFu); // reads as -1: unreadable
    DeleteValue("\\Cache", "DaysCached");
    DeleteValue("\\Cache", "MasterProxyPort");
    m_presenter.messages.clear();
    ShowCache();
    // Two values are missing at this point, DaysCached and MasterProxyPort, yet exactly one
    // message is expected: the page reports a load with failed reads once, and both fields fall
    // back to their defaults.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_EQ(PageEdit(kDays)->text(), "20");
    EXPECT_EQ(PageEdit(kPort)->text(), "8080");
    WaitForBrowser();
}

TEST_F(CachePageTest, NoDaysMeansExpiryOffAndApplyStoresZeroWhenUnticked) {
    admin::SheetSettings settings;
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
    PutDword("\\Cache", "DaysCached", 0);
    ShowCache();
    EXPECT_FALSE(PageButton(kExpire)->isChecked());
    // On loading, this button follows the caching box, although the expiry box is off. Unticking
    // the expiry box by hand further down does disable it. Both results are wanted, so the rule
    // for loading must not be merged with the rule for clicking.
    EXPECT_TRUE(PageButton(kExpireCache)->isEnabled()) << "caching is on";

    // Ticked again, days typed, then unticked: 0 is stored whatever the field shows.
    ClickPage(kExpire);
    // The days field takes keys only while the expiry box is ticked, which is why the box is
    // ticked before typing and unticked afterwards.
    TypePage(kDays, "45");
    ClickPage(kExpire);
    EXPECT_FALSE(PageButton(kExpireCache)->isEnabled());
    EXPECT_FALSE(PageEdit(kDays)->isEnabled());
    Click(kApply);
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(0));
    WaitForBrowser();
}

// One click off and one click on bring the caching box back to where it started, but not the page:
// Expire Cache stays disabled, and Apply can still be pressed and stores the value 1.
TEST_F(CachePageTest, CachingBoxEnablesItsFieldsButNeverExpireCacheAgain) {
    ShowCache();
    ClickPage(kCaching);
    for (int id : {kExpire, kDays, kDirectory, kExpireCache})
        EXPECT_FALSE(Control<QWidget>(Page(), id)->isEnabled()) << id;
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    ClickPage(kCaching);
    for (int id : {kExpire, kDays, kDirectory})
        EXPECT_TRUE(Control<QWidget>(Page(), id)->isEnabled()) << id;
    EXPECT_FALSE(PageButton(kExpireCache)->isEnabled());
    Click(kApply);
    EXPECT_EQ(GetValue("\\Cache", "CachingProxy"), Dword(1));
    WaitForBrowser();
}

TEST_F(CachePageTest, DirectoryIsGivenItsSeparatorAndCreated) {
    ShowCache();
    const std::string typed = m_dir.File("proxycache");
    TypePage(kDirectory, QString::fromStdString(typed));
    // Moving the focus is what triggers the check of the directory. It appends the separator,
    // creates the folder and updates the field, so the text is compared only after this line.
    PageEdit(kDays)->setFocus(); // leaving the field
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), typed + "/");
    EXPECT_TRUE(fs::is_directory(typed));
    Click(kApply);
    EXPECT_EQ(GetValue("\\Cache", "CacheDir"), Sz(typed + "/"));

    // A directory that cannot be made: message 108 and the page's directory back in the field.
    WriteFile(m_dir.Path() / "plain-file", "x");
    m_presenter.messages.clear();
    // A path that runs through a regular file cannot be created whatever rights the test has,
    // which makes the failure certain. The field then returns to the last accepted directory, the
    // one with its separator, and not to the default.
    TypePage(kDirectory, QString::fromStdString(m_dir.File("plain-file") + "/sub/"));
    PageEdit(kDays)->setFocus();
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(108)));
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), typed + "/");

    // The folder picker's choice goes through the same steps.
    m_presenter.folders = {m_dir.File("picked")};
    // The presenter hands out the prepared folder in place of a dialog. The name has no separator
    // and the folder does not exist yet, so both steps have to happen for the next two checks to
    // pass.
    ClickPage(kFolder);
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), m_dir.File("picked") + "/");
    EXPECT_TRUE(fs::is_directory(m_dir.File("picked")));
    WaitForBrowser();
}

// The folder picker and the normalisation set the directory's text themselves; that is the user's
// change as much as typing is. Showing the page is none.
TEST_F(CachePageTest, APickedOrNormalisedDirectoryIsAChange) {
    // Nothing has been touched yet, so both buttons must start disabled; otherwise their being
    // enabled after the folder is picked would prove nothing.
    ShowCache();
    EXPECT_FALSE(PageButton(kDefault)->isEnabled());
    EXPECT_FALSE(Button(kApply)->isEnabled());
    m_presenter.folders = {m_dir.File("picked")};
    ClickPage(kFolder);
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), m_dir.File("picked") + "/");
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kApply);
    EXPECT_EQ(GetValue("\\Cache", "CacheDir"), Sz(m_dir.File("picked") + "/"));
    CloseSheet();

    // A stored directory without its separator gets one when the field is left.
    const std::string bare = m_dir.File("bare");
    // Written to the store directly, past the page, because the page itself would add the
    // separator before storing the name.
    PutSz("\\Cache", "CacheDir", bare);
    ShowCache({platform::Answer::Cancel}); // no index there: no refresh
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), bare);
    EXPECT_FALSE(PageButton(kDefault)->isEnabled());
    EXPECT_FALSE(Button(kApply)->isEnabled());
    // Leaving the page and coming back fills or activates it again. Setting the field's text on
    // that way must not count as an edit.
    ClickTab(0);
    ClickTab(m_index);
    EXPECT_FALSE(Button(kApply)->isEnabled()) << "showing the page again is no change either";
    // A field can only be left after it has had the focus. It is focused and left without a key
    // being typed, so the change comes from the added separator alone.
    PageEdit(kDirectory)->setFocus();
    PageEdit(kDays)->setFocus();
    EXPECT_EQ(PageEdit(kDirectory)->text().toStdString(), bare + "/");
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    WaitForBrowser();
}

// The Default button is tested both while editing and after loading. The sheet is closed and
// opened again in between so that the state is worked out afresh from the stored 21 days and not
// carried over from typing.
TEST_F(CachePageTest, DefaultButtonRule) {
    ShowCache();
    EXPECT_FALSE(PageButton(kDefault)->isEnabled());
    TypePage(kDays, "21");
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());
    Click(kApply);
    CloseSheet();
    ShowCache();
    EXPECT_TRUE(PageButton(kDefault)->isEnabled()) << "days are not 20";
    TypePage(kDays, "20");
    Click(kApply);
    EXPECT_FALSE(PageButton(kDefault)->isEnabled()) << "activated again after Apply, all defaults";
    // The port field is disabled while channeling is off, so the box has to be ticked before the
    // port can be typed.
    ClickPage(kChanneling);
    TypePage(kPort, "8081");
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());

    ClickPage(kExpire); // unticked
    TypePage(kDays, "3");
    TypePage(kMasterProxy, "up.example");
    ClickPage(kDefault);
    EXPECT_FALSE(PageButton(kDefault)->isEnabled());
    EXPECT_EQ(PageEdit(kPort)->text(), "8080");
    EXPECT_EQ(PageEdit(kDays)->text(), "20");
    EXPECT_EQ(PageEdit(kMasterProxy)->text(), "");
    EXPECT_FALSE(PageButton(kChanneling)->isChecked());
    EXPECT_FALSE(PageEdit(kMasterProxy)->isEnabled());
    EXPECT_FALSE(PageButton(kExpire)->isChecked()) << "Default leaves the expiry box alone";
    Click(kApply);
    // The field shows 20 again after Default, but the expiry box is still unticked, and an
    // unticked box stores 0 whatever the field says.
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(0));
    EXPECT_EQ(GetValue("\\Cache", "MasterProxyPort"), Dword(8080));
    WaitForBrowser();
}

// The channeling box is derived on loading from the stored master proxy: any text ticks it, an
// empty one does not. Unticking it and pressing OK therefore does not last while the text
// "up.example" remains, and the box is ticked again when the sheet reopens.
TEST_F(CachePageTest, ChannelingFollowsTheStoredText) {
    admin::SheetSettings settings;
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
    PutSz("\\Cache", "MasterProxy", "up.example");
    ShowCache();
    EXPECT_TRUE(PageButton(kChanneling)->isChecked());
    EXPECT_TRUE(PageButton(kDefault)->isEnabled());
    ClickPage(kChanneling); // unticking alone keeps the text
    Click(kOk);
    CloseSheet();

    ShowCache();
    EXPECT_TRUE(PageButton(kChanneling)->isChecked());
    // The text has to be cleared before the box is unticked, since the field is disabled without
    // channeling and would take no keys.
    TypePage(kMasterProxy, "");
    ClickPage(kChanneling);
    Click(kOk);
    CloseSheet();

    ShowCache();
    EXPECT_FALSE(PageButton(kChanneling)->isChecked());
    EXPECT_EQ(GetValue("\\Cache", "MasterProxy"), Sz(""));
    WaitForBrowser();
}

TEST_F(CachePageTest, FieldsOutsideTheirRangesKeepTheUserOnThePage) {
    // The two fields word their errors differently. Days accepts 0 and answers -1 with its range,
    // while the port answers 0 with its range and -5 with the message about a positive integer.
    // The bound itself is tested from just outside: 32673 against a limit of 32672.
    const struct {
        int id;
        const char* typed;
        std::string message;
    } cases[] = {
        {kDays, "32673", "Please enter an integer between 0 and 32672."},
        {kDays, "-1", "Please enter an integer between 0 and 32672."},
        {kDays, "x", "Please enter an integer."},
        {kPort, "0", "Please enter an integer between 1 and 32000."},
        {kPort, "-5", "Please enter a positive integer."},
    };
    ShowCache();
    ClickPage(kChanneling);
    for (const auto& c : cases) {
        // Both fields get valid values first, so that the one typed last is the only wrong one and
        // a message left from the previous case cannot come back.
        TypePage(kDays, "20");
        TypePage(kPort, "8080");
        TypePage(c.id, c.typed);
        m_presenter.messages.clear();
        // Apply is called directly rather than clicked, because its result is what tells whether
        // the page let the sheet go on.
        EXPECT_FALSE(m_sheet->Apply()) << c.typed;
        EXPECT_THAT(m_presenter.Texts(), ElementsAre(c.message)) << c.typed;
        EXPECT_EQ(m_sheet->ActiveIndex(), m_index);
    }
    WaitForBrowser();
}

TEST_F(CachePageTest, ExpireCacheAsksTheGateway) {
    ShowCache();
    m_presenter.messages.clear();
    // Without a listener the request fails and message 126 is shown. Once the peer below exists,
    // the same click sends exactly one "EXPIRE" and ends with message 127. The peer has to outlive
    // the click and the check of its requests.
    ClickPage(kExpireCache); // nobody listens
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(126)));

    ControlPeer peer(ControlPeer::Reply(""));
    m_presenter.messages.clear();
    ClickPage(kExpireCache);
    EXPECT_THAT(peer.Requests(1), ElementsAre("EXPIRE"));
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(127)));
    WaitForBrowser();
}

TEST_F(CachePageTest, TheTreeOfAFixtureCache) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    // The two note lines at the end of the index appear as top-level items after the cache tree.
    // The text is compared as stored, spelling included.
    EXPECT_EQ(Shown(),
              std::string(cache_fixture::kTree) + "Partial.Cache.displayed.\nRefersh.operation.did.not.complete.\n");
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "Ready...");
    EXPECT_EQ(Browser()->StatusBar()->property("controlId").toInt(), 103);
    EXPECT_EQ(Browser()->ProgressBar()->property("controlId").toInt(), 102);
    EXPECT_EQ(Tree()->property("controlId").toInt(), 101);
    EXPECT_TRUE(Tree()->isExpanded(Find("Cache Root")));

    // The images: root, sites, documents and pictures each their own; notes get the document's.
    auto image = [this](const char* text) {
        QModelIndex index = Find(text);
        EXPECT_TRUE(index.isValid()) << text;
        // QIcon has no comparison of its own, so the icon is drawn at 16 pixels and compared as an
        // image, pixel by pixel.
        return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    };
    EXPECT_EQ(image("http://pic.example.com/img/photo.jpg"), image("http://hostname/pics/logo.gif"));
    EXPECT_NE(image("http://hostname/a"), image("http://hostname/pics/logo.gif"));
    EXPECT_NE(image("hostname"), image("Cache Root"));
    EXPECT_EQ(image("Partial.Cache.displayed."), image("http://hostname/a"));
}

TEST_F(CachePageTest, AnEmptyCachePathShowsItsErrorItem) {
    admin::SheetSettings settings;
    ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
    PutSz("\\Cache", "CacheDir", "");
    m_presenter.messages.clear();
    ShowCache();
    WaitForBrowser();
    // The error text is the whole tree: with no path there is not even a "Cache Root" item. The
    // status bar repeats the same message.
    EXPECT_EQ(Shown(), Message(141) + "\n");
    EXPECT_EQ(Browser()->StatusBar()->currentMessage().toStdString(), Message(141));
}

TEST_F(CachePageTest, AMissingIndexOffersARefresh) {
    cache_fixture::MakeStore(Root());
    // Takes away the index that SetUp wrote, since the offer depends on the file being absent and
    // not on its being empty.
    fs::remove(cache::CacheIndexPath(Root()));
    ShowCache({platform::Answer::Cancel});
    WaitForBrowser();
    EXPECT_THAT(m_presenter.Texts(), Contains(Message(133)));
    EXPECT_EQ(Shown(), "Cache Root\n");
    EXPECT_FALSE(fs::exists(cache::CacheIndexPath(Root())));

    // Refresh, accepted: the index is built and the tree shown; the unreadable document is
    // reported once, on the window's thread.
    m_presenter.messages.clear();
    ClickPage(kRefresh);
    WaitForBrowser();
    // Message 133 comes again because the Refresh button asks as well. The Cancel given to
    // ShowCache was used up by the load's question, so this one is accepted and the refresh runs.
    EXPECT_THAT(m_presenter.Texts(),
                ElementsAre(Message(133), "Cannot open file " + cache::NormalizeCacheRoot(Root()) +
                                              std::string(cache_fixture::kUnreadable) + " from the cache."));
    EXPECT_EQ(Shown(), cache_fixture::kTree);
    EXPECT_TRUE(PageButton(kRefresh)->isEnabled());
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "Ready...");
}

// When no refresh follows a load that found no index (the user declines it, or the pictures of
// the pages, which never offer one), the display says that the load ended with no index: no
// "Loading the Cache Information." and no part-filled bar stay behind.
TEST_F(CachePageTest, ALoadWithoutAnIndexSaysSoWhenNoRefreshFollows) {
    for (const bool pictures : {false, true}) {
        SCOPED_TRACE(pictures ? "pictures" : "refresh declined");
        // Repeated in each round, so that both ways of showing the page start without an index.
        fs::remove(cache::CacheIndexPath(Root()));
        if (pictures) {
            OpenSheet();
            // This branch does not go through ShowCache, so the page index has to be set here
            // before Browser can be used.
            m_index = PageIndex(200);
            testing_support::TempDir drawn;
            ASSERT_TRUE(admin::WritePagePictures(*m_sheet, QString::fromStdString(drawn.File("pages"))));
        } else {
            ShowCache({platform::Answer::Cancel});
        }
        WaitForBrowser();
        if (pictures) {
            EXPECT_THAT(m_presenter.Texts(), ::testing::Not(Contains(Message(133))));
        } else {
            EXPECT_THAT(m_presenter.Texts(), Contains(Message(133)));
        }
        EXPECT_EQ(Shown(), "Cache Root\n");
        EXPECT_EQ(Browser()->StatusBar()->currentMessage().toStdString(), resources::kCacheNoIndex);
        EXPECT_EQ(Browser()->ProgressBar()->value(), 0);
        EXPECT_FALSE(fs::exists(cache::CacheIndexPath(Root())));
        m_presenter.messages.clear();
        CloseSheet();
    }
}

TEST_F(CachePageTest, ARefreshThatCannotWriteTheIndexSaysSoInTheStatusBar) {
    cache_fixture::MakeStore(Root());
    ShowCache();
    WaitForBrowser();
    // The load must be over before the index is swapped for a folder; otherwise it could meet the
    // folder itself. The folder keeps the name occupied, so the refresh can walk the cache but has
    // nowhere to write its result.
    fs::remove(cache::CacheIndexPath(Root()));
    fs::create_directories(cache::CacheIndexPath(Root())); // a folder in the index's place
    m_presenter.messages.clear();
    ClickPage(kRefresh);
    WaitForBrowser();
    const std::string cannot = "Cannot (re)create cache file \"" +
                               cache::CacheIndexPath(cache::NormalizeCacheRoot(Root())) +
                               "\". Cause: the name is a folder.";
    EXPECT_THAT(m_presenter.Texts(), Contains(cannot));
    EXPECT_EQ(Browser()->StatusBar()->currentMessage().toStdString(), cannot);
    EXPECT_TRUE(PageButton(kRefresh)->isEnabled());
}

// Stops one held job through Apply and a second one through OK. A change is made before each
// Apply, because the button has to be enabled to be clicked.
TEST_F(CachePageTest, ApplyAndOkDuringARefreshStopItAndWait) {
    ShowCache();
    WaitForBrowser();
    Browser()->SetRefreshJob(HeldRefresh);
    ClickPage(kRefresh);
    QTRY_VERIFY(!PageButton(kRefresh)->isEnabled());
    ClickPage(kCaching);
    m_presenter.messages.clear();
    Click(kApply);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(150)));
    EXPECT_TRUE(PageButton(kRefresh)->isEnabled());
    // Checked straight after the click, without running events in between. A page that merely
    // asked the worker to stop would still be busy here.
    EXPECT_FALSE(Browser()->Busy()) << "the worker was joined, not given time";

    // Apply with no refresh running shows nothing and leaves Refresh enabled.
    m_presenter.messages.clear();
    ClickPage(kCaching);
    Click(kApply);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_TRUE(PageButton(kRefresh)->isEnabled());

    ClickPage(kRefresh);
    QTRY_VERIFY(!PageButton(kRefresh)->isEnabled());
    Click(kOk);
    // The list was last cleared before the quiet Apply, so it holds the question of the second
    // Refresh click followed by the box that OK shows while stopping it.
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(133), Message(150)));
    EXPECT_FALSE(m_sheet->isVisible());
}

TEST_F(CachePageTest, CancelDuringARefreshAsksFirst) {
    ShowCache();
    WaitForBrowser();
    Browser()->SetRefreshJob(HeldRefresh);
    ClickPage(kRefresh);
    QTRY_VERIFY(!PageButton(kRefresh)->isEnabled());

    m_presenter.messages.clear();
    // The first Cancel is answered with No and has to leave both the sheet and the worker as they
    // were. The second is answered with Yes, closes the sheet and ends the worker. The held job
    // cannot finish by itself, so Busy is a reliable sign in both cases.
    m_presenter.answers = {platform::Answer::No};
    Click(kCancel);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(149)));
    EXPECT_EQ(m_presenter.messages[0].buttons, platform::Buttons::YesNo);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_FALSE(PageButton(kRefresh)->isEnabled()) << "the refresh goes on";
    EXPECT_TRUE(Browser()->Busy());

    m_presenter.answers = {platform::Answer::Yes};
    Click(kCancel);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_FALSE(Browser()->Busy());
}

TEST_F(CachePageTest, ContextMenuOnDocumentsOnly) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();

    for (const char* noMenu : {"Cache Root", "hostname", "Partial.Cache.displayed."}) {
        RightClick(Find(noMenu));
        EXPECT_EQ(Tree()->currentIndex(), Find(noMenu)) << "selected all the same";
        EXPECT_TRUE(Browser()->Menu() == nullptr || !Browser()->Menu()->isVisible()) << noMenu;
    }
    RightClick(Find("http://hostname/a"));
    ASSERT_NE(Browser()->Menu(), nullptr);
    EXPECT_TRUE(Browser()->Menu()->isVisible());
    QStringList texts;
    for (QAction* action : Browser()->Menu()->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(texts, QStringList({"&Open", "&Remove", "-", "&Properties", "-", "&Find in Cache...\tCtrl+F"}));
    MenuAction(CCacheBrowser::ID_CACHE_OPEN)->trigger();
    EXPECT_THAT(m_presenter.openedAddresses, ElementsAre("http://hostname/a"));
    Browser()->Menu()->hide();

    // The keyboard opens the same menu for the selected document, over its line; the arrows move
    // the selection.
    const QModelIndex document = Find("ftp://ftp.site.org/pub/file.txt");
    Tree()->setCurrentIndex(document);
    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_Up);
    EXPECT_NE(Tree()->currentIndex(), document);
    QTest::keyClick(Tree(), Qt::Key_Down);
    EXPECT_EQ(Tree()->currentIndex(), document);
    EXPECT_TRUE(Tree()->selectionModel()->isSelected(document));
    QTest::keyClick(Tree(), Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_TRUE(Browser()->Menu()->isVisible());
    const QRect line = Tree()->visualRect(document).translated(Tree()->viewport()->mapToGlobal(QPoint(0, 0)));
    EXPECT_TRUE(line.contains(Browser()->Menu()->pos())) << "shown for the selected document";
    MenuAction(CCacheBrowser::ID_CACHE_OPEN)->trigger();
    Browser()->Menu()->hide();
    QTest::keyClick(Tree(), Qt::Key_Menu);
    EXPECT_TRUE(Browser()->Menu()->isVisible());
    Browser()->Menu()->hide();
    EXPECT_THAT(m_presenter.openedAddresses, ElementsAre("http://hostname/a", "ftp://ftp.site.org/pub/file.txt"));
}

TEST_F(CachePageTest, OpenHandsOnlyWebAndFtpAddresses) {
    WriteFile(fs::path(Root()) / "!Proxy.fat", "file:///etc/passwd x\r\n$(reboot)/x x\r\nhttp://ok.example/a x\r\n");
    ShowCache();
    WaitForBrowser();
    for (const char* text : {"file:///etc/passwd", "$(reboot)/x", "http://ok.example/a"}) {
        Tree()->setCurrentIndex(Find(text));
        // The command is run directly on the current item, without the menu. All three lines are
        // tried, and only the one beginning with "http:" may reach the presenter.
        Browser()->OnCommand(CCacheBrowser::ID_CACHE_OPEN);
    }
    EXPECT_THAT(m_presenter.openedAddresses, ElementsAre("http://ok.example/a"));
}

TEST_F(CachePageTest, StoredAddressesShowAsWindows1252) {
    // Byte E9 is the same letter in Latin-1 and Windows-1252, but byte 80 is the euro sign only in
    // the latter, so the second byte tells the two apart. Both escapes end where they should
    // because the next character, a dot or a space, is no hex digit.
    WriteFile(fs::path(Root()) / "!Proxy.fat", "http://caf\xE9.example/men\x80 x\r\n");
    ShowCache();
    WaitForBrowser();
    EXPECT_TRUE(Find(QString::fromUtf8("caf\u00E9.example")).isValid());
    EXPECT_TRUE(Find(QString::fromUtf8("http://caf\u00E9.example/men\u20AC")).isValid());
    Browser()->OpenFindBar();
    Browser()->FindText()->setText(QString::fromUtf8("\u20AC"));
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "1 document found");
    // The Greek letter has no place in Windows-1252. It must find nothing rather than be replaced
    // by some other character that could match.
    Browser()->FindText()->setText(QString::fromUtf8("\u03A9"));
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "0 documents found");
}

TEST_F(CachePageTest, RemoveDeletesTheFileAndTheItemButLeavesTheSite) {
    MakeFixtureCache();
    // Taken before Remove, because the file can no longer be located once it has been deleted.
    const std::string file = cache::LocateCacheFile(cache::CacheFileForUrl(Root(), "http://hostname/a").path).value();
    const std::string index = cache_fixture::ReadFile(cache::CacheIndexPath(Root()));
    ShowCache();
    WaitForBrowser();
    RightClick(Find("http://hostname/a"));
    MenuAction(CCacheBrowser::ID_CACHE_REMOVE)->trigger();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(Find("http://hostname/a").isValid());
    // Must hold before the children are counted: with an invalid index rowCount would count the
    // top-level items instead of those of the site.
    ASSERT_TRUE(Find("hostname").isValid());
    RightClick(Find("http://hostname/pics/logo.gif"));
    MenuAction(CCacheBrowser::ID_CACHE_REMOVE)->trigger();
    EXPECT_EQ(Model()->rowCount(Find("hostname")), 0) << "the site stays, empty";
    EXPECT_EQ(cache_fixture::ReadFile(cache::CacheIndexPath(Root())), index) << "the index is not touched";

    // A reload without a refresh brings the documents back.
    Click(kOk);
    // The tree is built from the index and not from the files. As Remove leaves the index alone,
    // the address is listed again after reopening although its file is gone.
    CloseSheet();
    ShowCache();
    WaitForBrowser();
    EXPECT_TRUE(Find("http://hostname/a").isValid());
}

TEST_F(CachePageTest, PropertiesShowTheStoredHeader) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    RightClick(Find("http://hostname:80/index.html"));
    std::map<int, QString> fields;
    QString caption, tab;
    // Set up before the command is triggered, since the properties sheet is modal and trigger does
    // not return until it is closed. The timer fires inside the sheet's own event loop, reads the
    // fields and closes it. The captured locals are alive all that time for the same reason.
    QTimer::singleShot(0, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        ASSERT_NE(sheet, nullptr);
        caption = sheet->windowTitle();
        for (int id : {1007, 1008, 1009, 1010})
            fields[id] = Control<QLineEdit>(sheet, id)->text();
        EXPECT_TRUE(Control<QLineEdit>(sheet, 1007)->isReadOnly());
        tab = sheet->findChild<QTabWidget*>()->tabText(0);
        static_cast<QDialog*>(sheet)->accept();
    });
    MenuAction(CCacheBrowser::ID_CACHE_PROPERTIES)->trigger();
    EXPECT_EQ(caption, "Cache File Properties");
    EXPECT_EQ(tab, "General");
    EXPECT_EQ(fields[1007], "http://hostname:80/index.html");
    EXPECT_EQ(fields[1008], "text/html");
    EXPECT_EQ(fields[1009], "?");
    EXPECT_EQ(fields[1010], "1234");

    // A document whose file is gone: message 136 with its path, no sheet.
    const cache::CacheFile gone = cache::CacheFileForUrl(Root(), "http://hostname/a");
    // The message names the path given by the naming rule, while LocateCacheFile finds the file
    // that is really there, so the two are kept apart.
    fs::remove(cache::LocateCacheFile(gone.path).value());
    m_presenter.messages.clear();
    RightClick(Find("http://hostname/a"));
    MenuAction(CCacheBrowser::ID_CACHE_PROPERTIES)->trigger();
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cannot open file " + gone.path + " from the cache."));
}

// Properties and Remove reach only regular files of the cache: a document whose file, or whose
// host folder, is a link to elsewhere is neither read nor deleted, and what the link names stays.
TEST_F(CachePageTest, EntryCommandsFollowNoLink) {
    MakeFixtureCache();
    testing_support::TempDir outside;
    const std::string secret = "root:x:0:0:root:/root:/bin/bash\r\nContent-length: 99\r\n";
    const cache::CacheFile linkedFile = cache::CacheFileForUrl(Root(), "http://hostname/a");
    const cache::CacheFile inLinkedFolder = cache::CacheFileForUrl(Root(), "http://pic.example.com/img/photo.jpg");
    const fs::path hostFolder = fs::path(inLinkedFolder.path).parent_path();
    // The target carries the same file name as the cached document, so the path through the linked
    // folder leads to a real file. A refusal then comes from the link and not from a missing file.
    const fs::path outsideDocument = outside.Path() / "host" / fs::path(inLinkedFolder.path).filename();
    WriteFile(outside.Path() / "secret", secret);
    WriteFile(outsideDocument, secret);
    // A link cannot be created over an existing file, so the document written by the fixture goes
    // first. The second address has an entry in the index but no file, and the check below makes
    // sure that its folder name is still free.
    ASSERT_TRUE(fs::remove(linkedFile.path));
    fs::create_symlink(outside.Path() / "secret", linkedFile.path);
    ASSERT_FALSE(fs::exists(hostFolder));
    fs::create_directory_symlink(outside.Path() / "host", hostFolder);
    ShowCache();
    WaitForBrowser();

    for (const cache::CacheFile* file : {&linkedFile, &inLinkedFolder}) {
        const QString address = file == &linkedFile ? "http://hostname/a" : "http://pic.example.com/img/photo.jpg";
        // A properties sheet, were one shown, would be closed by this timer; it ends with this
        // round, so that it cannot fire in a later test and close that test's window.
        bool sheetShown = false;
        QTimer closeSheet;
        closeSheet.setSingleShot(true);
        QObject::connect(&closeSheet, &QTimer::timeout, [&] {
            auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            // The sheet under test may itself be the active modal window and must not be closed by
            // the timer.
            if (sheet != nullptr && sheet != m_sheet.get()) {
                sheetShown = true;
                sheet->reject();
            }
        });
        closeSheet.start(0);
        m_presenter.messages.clear();
        RightClick(Find(address));
        MenuAction(CCacheBrowser::ID_CACHE_PROPERTIES)->trigger();
        EXPECT_FALSE(sheetShown) << address.toStdString();
        EXPECT_THAT(m_presenter.Texts(), ElementsAre("Cannot open file " + file->path + " from the cache."));

        RightClick(Find(address));
        MenuAction(CCacheBrowser::ID_CACHE_REMOVE)->trigger();
        // Remove takes the entry out of the display even though nothing was deleted. The checks
        // after the loop show that links and targets are all still there.
        EXPECT_FALSE(Find(address).isValid()) << "the item leaves the tree";
    }
    EXPECT_TRUE(fs::is_symlink(linkedFile.path));
    EXPECT_EQ(cache_fixture::ReadFile(outside.Path() / "secret"), secret);
    EXPECT_TRUE(fs::is_symlink(hostFolder));
    EXPECT_EQ(cache_fixture::ReadFile(outsideDocument), secret);
}

// Damaged lines of the index keep their place but show their text escaped, never an empty name.
TEST_F(CachePageTest, DamagedIndexLinesShowEscaped) {
    // An array and not a pointer, because the data contains zero bytes and its length has to come
    // from sizeof. One is taken off for the terminator, so the index does not end with an extra
    // zero.
    const char index[] =
        "http://a.example/1 x\r\n 0A1B2C3D\\0000612f.tyr\r\n\0\0 y\r\n\r\nhttp://a.example/\x1b[2J x\r\n";
    WriteFile(fs::path(Root()) / "!Proxy.fat", std::string_view(index, sizeof index - 1));
    ShowCache();
    WaitForBrowser();
    // The damaged lines come out as 00, 0d, 20 by their first byte, although the file has them as
    // 20, 00, 0d. The empty line shows as its own line end, "\x0d\x0a". The last address is sound
    // enough to stay under its site, with just its control character escaped.
    EXPECT_EQ(Shown(), "\\x00\\x00\\x20y\n"
                       "\\x0d\\x0a\n"
                       "\\x200A1B2C3D\\0000612f.tyr\n"
                       "Cache Root\n"
                       "  a.example\n"
                       "    http://a.example/1\n"
                       "    http://a.example/\\x1b[2J\n");
}

TEST_F(CachePageTest, FindBarFiltersTheTreeAndEscapeRestoresIt) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    const std::string whole = Shown();
    EXPECT_FALSE(Browser()->FindBar()->isVisible());

    Tree()->setFocus();
    QTest::keyClick(Tree(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(Browser()->FindBar()->isVisible());
    // Typed in capitals to show that the search ignores case. It matches documents of both
    // "host.example" and "Host.example", yet the two remain separate sites. The count in the
    // status bar is of documents, so it says 2 and not 5 rows.
    QTest::keyClicks(Browser()->FindText(), "HOST.example/");
    EXPECT_EQ(Shown(), "Cache Root\n  host.example\n    http://host.example/p\n  Host.example\n"
                       "    http://Host.example/p\n");
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "2 documents found");
    Browser()->FindText()->setText("nothing.like.this");
    EXPECT_EQ(Shown(), "");
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "0 documents found");
    Browser()->FindText()->setText("jpg");
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "1 document found");
    // Selected while the tree is filtered. The row it has now differs from its row in the whole
    // tree, so the selection must follow the item when Escape brings the other rows back.
    Tree()->setCurrentIndex(Find("http://pic.example.com/img/photo.jpg"));

    QTest::keyClick(Browser()->FindText(), Qt::Key_Escape);
    EXPECT_FALSE(Browser()->FindBar()->isVisible());
    EXPECT_TRUE(m_sheet->isVisible()) << "Escape closes the bar, not the sheet";
    EXPECT_EQ(Shown(), whole);
    EXPECT_EQ(Tree()->currentIndex(), Find("http://pic.example.com/img/photo.jpg"));
    EXPECT_EQ(Browser()->StatusBar()->currentMessage(), "Ready...");
}

// Every item the model gives an index is found again at that index's row.
void ExpectIndexesWhereTheyPoint(cache::CacheTreeModel* model) {
    for (cache::CacheTree::ItemId item = 0; item < model->Tree().ItemCount(); ++item) {
        const QModelIndex index = model->IndexOf(item);
        // Items that are filtered out or removed have an invalid index and are passed over. For
        // the rest, a row number left over from before a change would lead to a neighbour, which
        // this comparison detects.
        if (index.isValid() && model->index(index.row(), 0, index.parent()) != index) {
            ADD_FAILURE() << "item " << item << " has an index for row " << index.row() << ", which holds another";
            // Stops at the first mismatch, since one shifted row usually puts all the rows after
            // it out of place as well.
            return;
        }
    }
}

TEST_F(CachePageTest, FindWithoutAMatchShowsNothingAndIndexesNothing) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    // The item id is taken before filtering because it stays the same, whereas a model index is
    // bound to a row that the filter may take away.
    const cache::CacheTree::ItemId site = Model()->ItemOf(Find("hostname"));
    Browser()->OpenFindBar();
    Browser()->FindText()->setText("nothing.like.this");
    EXPECT_EQ(Model()->rowCount(), 0);
    EXPECT_FALSE(Model()->IndexOf(Model()->Tree().RootItem()).isValid()) << "the root is not shown";
    EXPECT_FALSE(Model()->IndexOf(site).isValid());
    ExpectIndexesWhereTheyPoint(Model());
    // A match further down brings its ancestors back, so the root has an index again although its
    // own text does not contain "gif".
    Browser()->FindText()->setText("gif");
    EXPECT_TRUE(Model()->IndexOf(Model()->Tree().RootItem()).isValid());
    ExpectIndexesWhereTheyPoint(Model());
}

TEST_F(CachePageTest, RemovingAnItemWhileFindShowsMovesTheItemsAfterIt) {
    // Damaged lines are top-level items before "Cache Root".
    const char index[] = "http://a.example/1 x\r\n\0\0 y\r\n\r\nhttp://b.example/x1 x\r\nhttp://b.example/x2 x\r\n";
    WriteFile(fs::path(Root()) / "!Proxy.fat", std::string_view(index, sizeof index - 1));
    ShowCache();
    WaitForBrowser();
    Browser()->OpenFindBar();
    Browser()->FindText()->setText("x"); // the two damaged lines ("\x00..."), and the documents below b.example
    ASSERT_GT(Model()->rowCount(), 1);
    // This index is kept as a plain record of the old row. After the removal only its row number
    // is read, and the model is asked again for the new index.
    const QModelIndex root = Model()->IndexOf(Model()->Tree().RootItem());
    ASSERT_GT(root.row(), 0);
    Model()->RemoveItem(Model()->ItemOf(Model()->index(0, 0)));
    ExpectIndexesWhereTheyPoint(Model());
    EXPECT_EQ(Model()->IndexOf(Model()->Tree().RootItem()).row(), root.row() - 1);
    // A kept item with kept children, taken out: its children are shown no more.
    const cache::CacheTree::ItemId site =
        Model()->ItemOf(Model()->index(0, 0, Model()->IndexOf(Model()->Tree().RootItem())));
    // Both numbers are taken before the removal, because afterwards the site has no index to count
    // under. The site itself is not part of Matches, so the count drops by exactly its shown
    // children.
    const std::size_t before = Model()->Matches();
    const std::size_t below = static_cast<std::size_t>(Model()->rowCount(Model()->IndexOf(site)));
    ASSERT_GT(below, 0u);
    Model()->RemoveItem(site);
    EXPECT_EQ(Model()->Matches(), before - below);
    ExpectIndexesWhereTheyPoint(Model());
    // The underlying tree still lists the children of the removed site, so the model has to hide
    // them itself by giving them no index.
    for (cache::CacheTree::ItemId child : Model()->Tree().Children(site))
        EXPECT_FALSE(Model()->IndexOf(child).isValid());
}

TEST_F(CachePageTest, CtrlFOpensFindFromAnywhereOnThePage) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    QTest::keyClick(PageEdit(kDays), Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(Browser()->FindBar()->isVisible());
    EXPECT_TRUE(Browser()->FindText()->hasFocus());
    QTest::keyClick(Browser()->FindText(), Qt::Key_Escape);
    ASSERT_FALSE(Browser()->FindBar()->isVisible());

    // Not while another page is shown.
    ClickTab(0);
    QWidget* other = m_sheet->ActivePage();
    other->setFocus();
    QTest::keyClick(other, Qt::Key_F, Qt::ControlModifier);
    // The cache page has to be shown again before the check: isVisible is false for everything on
    // a hidden page, so a bar opened by mistake would go unnoticed.
    ClickTab(m_index);
    EXPECT_FALSE(Browser()->FindBar()->isVisible());
}

// Sites are shown without lines and buttons, as the root is.
class BranchCounter final : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        // Counts the requests and passes them on unchanged, so the tree is drawn as usual. The
        // counters are mutable because the style's drawing functions are const.
        if (element == PE_IndicatorBranch)
            ++branches;
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_ItemViewItem)
            ++items;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    mutable int branches = 0;
    mutable int items = 0;
};

class CacheTreeLookTest : public CachePageTest {
protected:
    BranchCounter m_style; // outlives the sheet, which TearDown closes
};

TEST_F(CacheTreeLookTest, SitesShowNoExpandButtons) {
    MakeFixtureCache();
    ShowCache();
    WaitForBrowser();
    // A widget does not take ownership of its style, so the object has to be a member of the
    // fixture and not a local of the test.
    Tree()->setStyle(&m_style);
    // Leaves the sites visible but closed, the state in which a tree would normally draw a button
    // beside each of them. grab then paints at once, without waiting for a paint event.
    Tree()->collapseAll();
    Tree()->expand(Find("Cache Root"));
    Tree()->viewport()->grab();
    EXPECT_GT(m_style.items, 0) << "the tree was drawn";
    EXPECT_EQ(m_style.branches, 0);
    // Rules out that the branches are missing merely because the sites have nothing below them.
    EXPECT_TRUE(Model()->hasChildren(Find("hostname")));

    // The keyboard still opens a site.
    const QModelIndex site = Find("hostname");
    ASSERT_FALSE(Tree()->isExpanded(site));
    Tree()->setFocus();
    Tree()->setCurrentIndex(site);
    QTest::keyClick(Tree(), Qt::Key_Right);
    EXPECT_TRUE(Tree()->isExpanded(site));
}

// What the worker had to say before the page stopped it is not shown after the page's own box.
std::atomic<bool> g_speak{false};
// Set by the worker once its message has been posted. Together with g_speak it fixes the order
// between the two threads: the test lets the worker speak, then knows that the message is waiting.
std::atomic<bool> g_spoken{false};
int RefreshThatSpeaksLate(const std::string&, cache::CacheProgressSink& sink, const std::atomic<bool>& stop) {
    cache::CacheEvent begin;
    begin.type = cache::CacheEvent::Type::RefreshBegin;
    sink.Post(std::move(begin));
    // Stopping also ends this wait, so the job cannot hang when it is stopped before it was told
    // to speak.
    while (!g_speak.load() && !stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache::CacheEvent message;
    message.type = cache::CacheEvent::Type::Message;
    message.text = "stale";
    sink.Post(std::move(message));
    g_spoken = true;
    // After speaking, the job stays alive until it is stopped. The message therefore lies in the
    // queue while the refresh still counts as running.
    while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    cache::CacheEvent end;
    end.type = cache::CacheEvent::Type::RefreshEnd;
    sink.Post(std::move(end));
    return cache::JobOutcome::Encode(cache::JobOutcome::Kind::Refresh, 1);
}

TEST_F(CachePageTest, NoStaleBoxAfterTheRefreshIsStopped) {
    ShowCache();
    WaitForBrowser();
    // Apply comes first because it leaves the sheet open for the second round, whereas Cancel
    // closes it.
    for (int stopBy : {kApply, kCancel}) {
        SCOPED_TRACE(stopBy == kApply ? "Apply, message 150" : "Cancel, message 149");
        // Reset before the job starts; with the values of the first round the second worker would
        // speak at once and the test would not wait for it.
        g_speak = false;
        g_spoken = false;
        Browser()->SetRefreshJob(RefreshThatSpeaksLate);
        ClickPage(kRefresh);
        QTRY_VERIFY(!PageButton(kRefresh)->isEnabled());
        g_speak = true;
        // Sleeps without running the event loop on purpose. Running it could let the browser show
        // the message before the page's box is up, and there would be nothing stale left to test.
        while (!g_spoken.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The page's box runs the window's events, the browser's poll among them.
        m_presenter.messages.clear();
        m_presenter.answers = {platform::Answer::Yes};
        const std::string pageBox = Message(stopBy == kApply ? 150 : 149);
        // Called while a message is being shown. It polls the browser in the middle of the page's
        // box, the moment at which the queued text could slip through as a second box.
        m_presenter.whileShown = [this, pageBox](const testing_support::RecordingPresenter::Shown& shown) {
            if (shown.text == pageBox)
                Browser()->Poll();
        };
        if (stopBy == kApply)
            ClickPage(kCaching); // a change, so that Apply is there to press
        Click(stopBy);
        m_presenter.whileShown = nullptr;
        EXPECT_THAT(m_presenter.Texts(), ElementsAre(pageBox));
        if (stopBy == kApply) {
            EXPECT_FALSE(Browser()->Busy());
            // After Apply the sheet lives on, so the queue is given another chance to deliver
            // before the list is checked again.
            QCoreApplication::processEvents();
            EXPECT_THAT(m_presenter.Texts(), ElementsAre(pageBox));
        }
    }
}

TEST_F(CachePageTest, ClosingTheSheetDuringALoadOrARefresh) {
    // Large enough that the load is still running when the sheet goes.
    std::string index;
    // Spreads 200000 addresses over 500 sites, 400 each: numbers 0 and 500 both fall to site0 but
    // name different pages.
    for (int i = 0; i < 200000; ++i)
        index += "http://site" + std::to_string(i % 500) + ".example/page" + std::to_string(i) + " x\\y.tyr\r\n";
    WriteFile(fs::path(Root()) / "!Proxy.fat", index);
    ShowCache();
    QCoreApplication::processEvents();
    // Checks that the case is really met. If the load had already ended, closing the sheet would
    // prove nothing about a running worker.
    ASSERT_TRUE(Browser()->Busy()) << "the load still runs";
    CloseSheet();

    for (int h = 0; h < 20; ++h)
        for (int d = 0; d < 100; ++d)
            WriteFile(fs::path(Root()) / ("H" + std::to_string(h)) / ("D" + std::to_string(d) + ".TYR"),
                      "h" + std::to_string(h) + ".example/" + std::to_string(d) + "\r\n");
    // The refresh now has 2000 files to walk, 100 in each of 20 folders, so that it is still busy
    // when the sheet is closed.
    ShowCache();
    ClickPage(kRefresh);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Browser()->Busy()) << "the refresh still runs";
    CloseSheet(); // the refresh stops at its next file and is joined
}

} // namespace
} // namespace admin_test
