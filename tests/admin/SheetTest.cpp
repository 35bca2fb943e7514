// The sheet: building it (first run included), its pages and buttons, Apply, OK, Cancel and the
// close box, leaving a page whose values do not validate, a store that cannot be written, a script
// writing while the sheet is open, the system menu and the About box.

#include "admin/CAboutDlg.h"
#include "admin/CAdminPage.h"
#include "admin/pages/CResourceList.h"
#include "platform/History.h"
#include "settings/LocalHostName.h"
#include "settings/SocketLayer.h"
#include "tests/admin/WidgetTestSupport.h"
#include "tests/common/FailingRegistry.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>
#include <cstdlib>
#include <sys/wait.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr int kOk = 1, kCancel = 2, kApply = 0x3021;
constexpr int kTimestampCheck = 1004, kAutoRefresh = 4000, kSeconds = 4004;

/// Closes the next modal dialog once it is up, with its OK button; `*title` gets its caption.
void CloseNextModal(const char* okName, QString* title) {
    QTimer::singleShot(0, [okName, title] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            *title = modal->windowTitle();
            if (auto* ok = modal->findChild<QPushButton*>(okName))
                QTest::mouseClick(ok, Qt::LeftButton);
        }
    });
}

TEST_F(SheetTest, FirstOpeningWritesEveryDefaultAndASecondWritesNothingBeforeApply) {
    OpenSheet();
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed()));
    for (const char* suffix :
         {"", "\\Statistics", "\\Resources", "\\Resources\\Security", "\\Logs", "\\Cache", "\\RAS"})
        EXPECT_TRUE(KeyExists(Key(suffix))) << suffix;
    m_sheet->reject();
    CloseSheet();

    std::string afterFirst = Snapshot();
    m_presenter.messages.clear();
    OpenSheet();
    ClickTab(1);
    m_sheet->reject();
    CloseSheet();
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(Snapshot(), afterFirst);
}

TEST_F(SheetTest, CaptionPagesAndButtons) {
    CAdminSheet& sheet = OpenSheet();
    EXPECT_EQ(sheet.windowTitle(), "Norvo Gateway Server Properties");
    EXPECT_FALSE(sheet.windowIcon().isNull());
    // Every page whose controls are built, in the table's order.
    std::vector<const PageSlot*> built;
    for (const PageSlot& slot : PageTable()) {
        if (slot.create != nullptr)
            built.push_back(&slot);
    }
    ASSERT_EQ(sheet.PageCount(), static_cast<int>(built.size()));
    for (int i = 0; i < sheet.PageCount(); ++i) {
        EXPECT_EQ(Tabs()->tabText(i), built[i]->title);
        EXPECT_EQ(sheet.Page(i)->DialogId(), built[i]->dialogId);
        EXPECT_EQ(sheet.Page(i)->Title(), built[i]->title);
    }
    EXPECT_EQ(Tabs()->tabText(0), "General Properties");
    EXPECT_EQ(Tabs()->tabText(1), "Statistics");
    EXPECT_EQ(Tabs()->tabText(2), "Internet Connection");
    EXPECT_EQ(sheet.Page(0)->DialogId(), 100);
    EXPECT_EQ(sheet.Page(1)->DialogId(), 400);
    EXPECT_EQ(sheet.Page(2)->DialogId(), 300);
    EXPECT_EQ(Button(kOk)->text(), "OK");
    EXPECT_EQ(Button(kCancel)->text(), "Cancel");
    EXPECT_FALSE(Button(kApply)->isEnabled());
    EXPECT_EQ(sheet.ActiveIndex(), 0);
    // The table keeps all seven pages in order, built or not.
    std::vector<int> ids;
    for (const PageSlot& slot : PageTable())
        ids.push_back(slot.dialogId);
    EXPECT_THAT(ids, ElementsAre(100, 400, 300, 500, 141, 200, 700));
}

TEST_F(SheetTest, OpeningTwiceReloadsTheSettings) {
    OpenSheet();
    EXPECT_FALSE(Button(kTimestampCheck)->isChecked());
    CloseSheet();
    PutDword("", "TimeStampCheck", 1);
    OpenSheet();
    EXPECT_TRUE(Button(kTimestampCheck)->isChecked());
}

TEST_F(SheetTest, CancelAndTheCloseBoxWriteNothing) {
    OpenSheet();
    CloseSheet();
    std::string before = Snapshot();

    OpenSheet();
    Click(kTimestampCheck);
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kCancel);
    EXPECT_FALSE(m_sheet->isVisible());
    CloseSheet();
    EXPECT_EQ(Snapshot(), before);

    OpenSheet();
    Click(kTimestampCheck);
    m_sheet->close();
    CloseSheet();
    EXPECT_EQ(Snapshot(), before);
}

TEST_F(SheetTest, ApplyReachesOnlyPagesShownAndOkCloses) {
    OpenSheet();
    CloseSheet();
    DeleteValue("\\Statistics", "StatsStatView");

    OpenSheet();
    Click(kTimestampCheck);
    Click(kApply);
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(1));
    EXPECT_EQ(GetValue("\\Statistics", "StatsStatView"), std::nullopt) << "never shown, never saved";
    EXPECT_FALSE(Button(kApply)->isEnabled());

    ClickTab(1);
    Click(kOk);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(GetValue("\\Statistics", "StatsStatView"), Dword(1));
}

TEST_F(SheetTest, VerboseLogOfOneSurvivesEveryApply) {
    OpenSheet();
    CloseSheet();
    PutDword("", "VerboseLog", 1);
    for (int i = 0; i < 3; ++i) {
        OpenSheet();
        Click(kTimestampCheck);
        Click(kApply);
        Click(kOk);
        CloseSheet();
    }
    EXPECT_EQ(GetValue("", "VerboseLog"), Dword(1));
}

TEST_F(SheetTest, APageThatDoesNotValidateKeepsTheUserOnIt) {
    OpenSheet();
    ClickTab(1);
    Click(kAutoRefresh);
    Type(kSeconds, "abc");
    m_presenter.messages.clear();
    ClickTab(0);
    EXPECT_EQ(m_sheet->ActiveIndex(), 1);
    EXPECT_EQ(Tabs()->currentIndex(), 1);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer."));

    // Apply and OK stop there too, before anything is written.
    std::string before = Snapshot();
    Click(kOk);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(Snapshot(), before);
}

// The store's history: Cancel, the close box and an Apply that does not validate make no version;
// an Apply that changes bytes makes one, naming its page.
TEST_F(SheetTest, OnlyAnApplyThatChangesBytesIsAVersion) {
    auto versions = [this] {
        std::string error;
        auto history = platform::OpenStoreHistory(m_store.Location(), &error);
        std::vector<platform::HistoryVersion> list;
        EXPECT_TRUE(history && history->Versions(0, "", &list)) << error;
        return list;
    };
    OpenSheet();
    CloseSheet();
    const std::size_t installed = versions().size();
    ASSERT_EQ(installed, 1u);

    OpenSheet();
    Click(kTimestampCheck);
    Click(kCancel);
    CloseSheet();
    OpenSheet();
    Click(kTimestampCheck);
    m_sheet->close();
    CloseSheet();
    EXPECT_EQ(versions().size(), installed);

    OpenSheet();
    Click(kTimestampCheck);
    ClickTab(1);
    Click(kAutoRefresh);
    Type(kSeconds, "abc");
    Click(kOk);
    EXPECT_TRUE(m_sheet->isVisible());
    EXPECT_EQ(versions().size(), installed);

    Type(kSeconds, "10");
    ClickTab(0);
    Click(kApply);
    auto after = versions();
    ASSERT_EQ(after.size(), installed + 1);
    EXPECT_EQ(after[0].writer, "sheet: General Properties, Statistics");
}

TEST_F(SheetTest, SystemMenuHasOneSeparatorAndTheAboutItem) {
    CAdminSheet& sheet = OpenSheet();
    ASSERT_NE(sheet.SystemMenu(), nullptr);
    QList<QAction*> actions = sheet.SystemMenu()->actions();
    ASSERT_EQ(actions.size(), 2);
    EXPECT_TRUE(actions[0]->isSeparator());
    EXPECT_EQ(actions[1]->text(), "&About Norvo Gateway Server...");
    EXPECT_EQ(actions[1]->data().toInt(), 16);

    QString memory, disk;
    QTimer::singleShot(0, [&] {
        QWidget* about = QApplication::activeModalWidget();
        ASSERT_NE(about, nullptr);
        EXPECT_EQ(about->windowTitle(), "About Norvo Gateway Server 3.0");
        memory = Control<QLabel>(about, 1022)->text();
        disk = Control<QLabel>(about, 1023)->text();
        QTest::mouseClick(Control<QPushButton>(about, 1042), Qt::LeftButton);
        QTest::mouseClick(Control<QPushButton>(about, 1), Qt::LeftButton);
    });
    actions[1]->trigger();
    EXPECT_TRUE(memory.endsWith(" KB"));
    EXPECT_TRUE(disk.contains("KB Free on"));
    EXPECT_THAT(m_presenter.openedAddresses, ElementsAre("http://www.norvo.example/"));
}

TEST_F(SheetTest, CommandsWithOtherLowBitsOpenTheAboutBoxToo) {
    CAdminSheet& sheet = OpenSheet();
    QString title;
    CloseNextModal("aboutOk", &title);
    sheet.OnSysCommand(16 | 0x7);
    EXPECT_EQ(title, "About Norvo Gateway Server 3.0");
    EXPECT_EQ(QApplication::activeModalWidget(), &sheet);
}

TEST_F(SheetTest, LocalHostNameLivesAsLongAsTheSheet) {
    OpenSheet();
    EXPECT_EQ(LocalHostName(), QueryLocalHostName());
    EXPECT_FALSE(LocalHostName().empty());
    EXPECT_EQ(Edit(1006)->text().toStdString(), QueryComputerName());
    CloseSheet();
    EXPECT_TRUE(LocalHostName().empty());
}

/// Makes `registry` (a store file opened a second time) the sheet's for the scope, named by `path`.
class StoreInUse {
public:
    StoreInUse(platform::Registry* registry, const std::string& path, platform::Registry* previous)
        : m_previous(previous) {
        platform::SetRegistryPath(path);
        platform::SetCurrentRegistry(registry);
    }
    StoreInUse(const StoreInUse&) = delete;
    StoreInUse& operator=(const StoreInUse&) = delete;
    ~StoreInUse() {
        platform::SetCurrentRegistry(m_previous);
        platform::SetRegistryPath("");
    }

private:
    platform::Registry* m_previous;
};

// A store that cannot be written: said once as the sheet opens; Apply and OK each say that the
// changes were not saved, OK leaves the sheet open and the restart notice never comes; Cancel
// closes it, and the store is as it was.
TEST_F(SheetTest, AStoreThatCannotBeWrittenIsSaidAndOkKeepsTheSheetOpen) {
    const std::string store = m_dir.File("registry.db");
    OpenSheet();
    CloseSheet();
    const std::string before = Snapshot();
    std::string error;
    auto readOnly = platform::OpenSqliteRegistry(store, &error, platform::StoreMode::ReadOnly);
    ASSERT_TRUE(readOnly) << error;
    m_presenter.messages.clear();
    {
        StoreInUse inUse(readOnly.get(), store, m_registry.get());
        GatewayRuns(true); // a save that worked would ask for a restart
        OpenSheet();
        QCoreApplication::processEvents();
        EXPECT_EQ(m_presenter.messages.size(), 1u) << "said before anything is edited";
        Click(kTimestampCheck);
        Click(kApply);
        EXPECT_TRUE(Button(kApply)->isEnabled()) << "the change is still to apply";
        Click(kOk);
        EXPECT_TRUE(m_sheet->isVisible());
        Click(kCancel);
        EXPECT_FALSE(m_sheet->isVisible());
        QCoreApplication::processEvents();
        CloseSheet();
    }
    const std::string notSaved = "The settings store " + store + " could not be written. The changes were not saved.";
    EXPECT_THAT(m_presenter.Texts(),
                ElementsAre("The settings store " + store + " cannot be written. Changes made here will not be saved.",
                            notSaved, notSaved));
    EXPECT_THAT(m_presenter.notices, IsEmpty());
    EXPECT_EQ(Snapshot(), before);
}

// The store's commit fails as the Apply lands (a full disk, a lost lock): the sheet says the
// changes were not saved, the Apply fails, and every value is as it was.
TEST_F(SheetTest, ACommitThatFailsIsSaidAndTheApplyFails) {
    const std::string store = m_dir.File("registry.db");
    OpenSheet();
    CloseSheet();
    const std::string before = Snapshot();
    m_presenter.messages.clear();
    testing_support::FailingRegistry failing(*m_registry);
    {
        StoreInUse inUse(&failing, store, m_registry.get());
        OpenSheet();
        ClickTab(PageIndex(141));
        ClickTab(0);
        Click(kTimestampCheck);
        failing.FailLanding(platform::ERROR_BADDB);
        EXPECT_FALSE(m_sheet->Apply());
        EXPECT_TRUE(Button(kApply)->isEnabled()) << "the change is still to apply";
        m_sheet->reject();
        CloseSheet();
    }
    EXPECT_THAT(m_presenter.Texts(),
                ElementsAre("The settings store " + store + " could not be written. The changes were not saved."));
    EXPECT_EQ(Snapshot(), before);
}

/// A store whose reads fail while its writes still land, as SQLite's does without room for its
/// shared-memory file.
class UnreadableRegistry : public testing_support::FailingRegistry {
public:
    using FailingRegistry::FailingRegistry;
    platform::LONG OpenKey(platform::HKEY parent, std::string_view subKey, platform::REGSAM access,
                           platform::HKEY* result) override {
        if ((access & platform::KEY_SET_VALUE) == 0)
            return platform::ERROR_BADDB;
        return FailingRegistry::OpenKey(parent, subKey, access, result);
    }
    platform::LONG QueryValue(platform::HKEY, std::string_view, platform::DWORD*, std::uint8_t*,
                              platform::DWORD*) override {
        return platform::ERROR_BADDB;
    }
};

// A store that cannot be read is no first run: the sheet says why it cannot be read, writes
// nothing (setup would have written the defaults over the stored values) and shows no page.
TEST_F(SheetTest, AStoreThatCannotBeReadIsSaidAndNothingIsWritten) {
    const std::string store = m_dir.File("registry.db");
    OpenSheet();
    CloseSheet();
    PutDword("", "TimeStampCheck", 1);
    const std::string installed = Snapshot();
    const std::string notAStore = m_dir.File("not-a-store.db");
    const std::string garbage(4096, 'x');
    {
        std::FILE* f = std::fopen(notAStore.c_str(), "wb");
        ASSERT_TRUE(f);
        std::fwrite(garbage.data(), 1, garbage.size(), f);
        std::fclose(f);
    }
    UnreadableRegistry unreadable(*m_registry);
    const struct {
        const char* what;
        platform::Registry* registry; // null: the file store at `path`
        std::string path;
        std::string why;
    } cases[] = {
        {"every read fails", &unreadable, store, "the settings store cannot be read or written"},
        {"not a store", nullptr, notAStore, "not a settings store (not an SQLite database); left untouched"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_presenter.messages.clear();
        {
            StoreInUse inUse(c.registry, c.path, m_registry.get());
            CAdminSheet sheet;
            EXPECT_EQ(sheet.PageCount(), 0);
            EXPECT_EQ(sheet.RunModal(), -1);
            EXPECT_FALSE(sheet.isVisible());
        }
        EXPECT_THAT(m_presenter.Texts(), ElementsAre("The settings store " + c.path + " cannot be read: " + c.why +
                                                     ". The settings cannot be shown; nothing was changed."));
        EXPECT_EQ(Snapshot(), installed);
    }
    std::FILE* f = std::fopen(notAStore.c_str(), "rb");
    ASSERT_TRUE(f);
    std::string after(8192, '\0');
    after.resize(std::fread(after.data(), 1, after.size(), f));
    std::fclose(f);
    EXPECT_EQ(after, garbage);
}

// Pages loaded again while another page is shown take the other program's values into their
// controls too, so that the next Apply, made without visiting them, does not write the old ones back.
TEST_F(SheetTest, PagesLoadedAgainKeepTheOtherProgramsValuesAtTheNextApply) {
    constexpr int kGroupsList = 5012, kMonthly = 1061;
    OpenSheet();
    ClickTab(PageIndex(500));
    ClickTab(PageIndex(141));
    ClickTab(0);
    // Another program: 10.0.0.0 to 10.255.255.255 for the group, and monthly log files.
    const std::vector<std::uint8_t> range = testing_support::Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A");
    Put(Key("\\Resources\\Security"), "Default Group", platform::REG_BINARY, range);
    PutDword("\\Logs", "Recycle", 2);
    m_presenter.messages.clear();

    Click(kTimestampCheck);
    m_presenter.answers = {platform::Answer::No};
    Click(kApply);
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_EQ(m_presenter.messages[0].text,
              "Another program changed settings on these pages while they were open: Allowed Connections, Logging."
              "\n\nYes overwrites its changes with yours. No keeps its changes and saves the rest of yours.");
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(1));

    Click(kTimestampCheck);
    Click(kApply);
    EXPECT_EQ(m_presenter.messages.size(), 1u) << "nothing new to ask";
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(0));
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"), range);
    EXPECT_EQ(GetValue("\\Logs", "Recycle"), Dword(2));

    ClickTab(PageIndex(500));
    auto* list = Reachable<QListWidget>(kGroupsList);
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), "From: 10.0.0.0 To: 10.255.255.255");
    ClickTab(PageIndex(141));
    EXPECT_TRUE(Button(kMonthly)->isChecked());
}

class ScriptWhileOpenTest : public SheetTest {
protected:
    /// The installer script host, as a script runs it beside the sheet.
    void RunScript(const std::string& arguments) {
        std::string command = "'" + testing_support::BinDir() + "/norvo' --registry '" + m_dir.File("registry.db") +
                              "' call " + arguments + " >/dev/null 2>'" + m_dir.File("script-err") + "'";
        int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0) << command;
    }
    /// The Resources page applied once, so that the stored list is in the page's order.
    void ApplyResourcesOnce() {
        OpenSheet();
        ClickTab(PageIndex(700));
        Click(kOk);
        CloseSheet();
        m_presenter.messages.clear();
    }
    std::vector<std::string> Questions() const {
        std::vector<std::string> asked;
        for (const auto& m : m_presenter.messages) {
            if (m.buttons == platform::Buttons::YesNo)
                asked.push_back(m.text);
        }
        return asked;
    }
    const std::string m_question = "Another program changed settings on these pages while they were open: Resources."
                                   "\n\nYes overwrites its changes with yours. No keeps its changes and saves the "
                                   "rest of yours.";
};

// `norvo call WiseSetConfig WEBPORT=3128` while the Resources page is shown: OK asks once, naming the
// page, before it stores the page's services over the script's; No keeps the script's.
TEST_F(ScriptWhileOpenTest, OkAsksBeforeOverwritingWhatAScriptStored) {
    ApplyResourcesOnce();
    const auto pages = GetValue("\\Resources", "Resources");
    ASSERT_TRUE(pages);
    for (platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
        Put(Key("\\Resources"), "Resources", platform::REG_BINARY, *pages);
        Put(Key("\\Resources"), "Default Group", platform::REG_BINARY, *pages);
        OpenSheet();
        ClickTab(PageIndex(700));
        RunScript("WiseSetConfig WEBPORT=3128");
        const auto scripted = GetValue("\\Resources", "Resources");
        ASSERT_NE(scripted, pages);
        m_presenter.messages.clear();
        m_presenter.answers = {answer};
        Click(kOk);
        EXPECT_FALSE(m_sheet->isVisible());
        EXPECT_THAT(Questions(), ElementsAre(m_question));
        EXPECT_EQ(GetValue("\\Resources", "Resources"), answer == platform::Answer::No ? scripted : pages);
        EXPECT_EQ(GetValue("\\Resources", "Default Group"), GetValue("\\Resources", "Resources"));
        CloseSheet();
    }
}

// Kept on Apply, the script's services are what the page shows and compares with from then on.
TEST_F(ScriptWhileOpenTest, KeepingAScriptsChangeShowsItOnThePage) {
    ApplyResourcesOnce();
    OpenSheet();
    ClickTab(PageIndex(700));
    RunScript("WiseSetConfig WEBPORT=3128");
    const auto scripted = GetValue("\\Resources", "Resources");
    m_presenter.answers = {platform::Answer::No};
    m_sheet->Apply();
    EXPECT_THAT(Questions(), ElementsAre(m_question));
    auto* list = Control<admin::CResourceList>(m_sheet.get(), 6006);
    ASSERT_EQ(list->RowCount(), 1);
    EXPECT_EQ(list->RowAt(0).itemText, "3128");

    m_presenter.messages.clear();
    Click(kOk);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(GetValue("\\Resources", "Resources"), scripted);
}

class OldSocketLayer : public SocketLayer {
public:
    int Startup(SocketVersion, SocketVersion* offered) override {
        *offered = 0x0001;
        return 0;
    }
    void Cleanup() override { ++cleanups; }
    int cleanups = 0;
};

TEST_F(SheetTest, WithoutAUsableSocketLayerTheSheetHasNoPagesAndShowsNothing) {
    OldSocketLayer old;
    {
        ScopedSocketLayer installed(old);
        CAdminSheet sheet;
        EXPECT_EQ(sheet.PageCount(), 0);
        EXPECT_EQ(sheet.RunModal(), -1);
        EXPECT_FALSE(sheet.isVisible());
    }
    EXPECT_EQ(old.cleanups, 1);
    EXPECT_FALSE(KeyExists(kRoot)) << "no first-run setup either";
}

} // namespace
} // namespace admin_test
