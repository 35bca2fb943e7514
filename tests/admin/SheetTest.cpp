// The sheet: building it (first run included), its pages and buttons, Apply, OK, Cancel and the
// close box, leaving a page whose values do not validate, the system menu and the About box.

#include "admin/CAboutDlg.h"
#include "admin/CAdminPage.h"
#include "admin/settings/LocalHostName.h"
#include "admin/settings/SocketLayer.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QPushButton>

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
        EXPECT_EQ(Tabs()->tabText(i), built[static_cast<std::size_t>(i)]->title);
        EXPECT_EQ(sheet.Page(i)->DialogId(), built[static_cast<std::size_t>(i)]->dialogId);
    }
    EXPECT_EQ(Tabs()->tabText(0), "General Properties");
    EXPECT_EQ(Tabs()->tabText(1), "Statistics");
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
