// The Logging page, driven by clicks and typing: its controls and texts, the defaults of a first
// start, the period's radio buttons (handled by activation and apply), the enabling cascade, the
// size's range, the folder picker, and which controls mark the page changed.

#include "admin/CAdminPage.h"
#include "platform/DefaultDirectories.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <set>

namespace admin_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected texts of EnabledOf, such as "1031 on", repeat these ids as literals, so an id
// changed here has to change there too.
constexpr int kToFile = 1063, kFormat = 1031, kDirectory = 1025, kBrowse = 2006, kNewFiles = 1064, kDaily = 1065,
              kWeekly = 1066, kMonthly = 1061, kAfterSize = 1072, kSize = 1067, kStatusWnd = 1068, kStatusEvent = 1069,
              kErrorWnd = 1052, kErrorEvent = 1070, kConnWnd = 1053, kConnEvent = 1071;
constexpr int kOk = 1, kApply = 0x3021;

// Tests write their "\Logs" values first and then call ShowLogging, so that the sheet they open
// reads those values.
class LoggingPageTest : public SheetTest {
protected:
    /// An installed store, so that only what a test puts under "\Logs" differs from the defaults.
    void Install() {
        admin::SheetSettings settings;
        ASSERT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        // Messages raised while the settings were built or installed are dropped here, because
        // later checks compare the whole list of texts exactly.
        m_presenter.messages.clear();
    }
    void ShowLogging() {
        // An open sheet is reused, so a test may open it and prepare its controls first. To see
        // newly stored values, a test calls CloseSheet before it comes back here.
        if (!m_sheet)
            OpenSheet();
        ClickTab(PageIndex(141));
        // The sheet can refuse a tab change and stay where it was, so the switch is checked before
        // a test touches the page.
        ASSERT_EQ(m_sheet->ActivePage()->DialogId(), 141);
    }
    QComboBox* Format() { return Reachable<QComboBox>(kFormat); }
    // Returns a list rather than one id, so that no checked button, or two at once, shows up in a
    // comparison. The ids are in the order of the stored "Recycle" codes: 1 is Weekly, 2 Monthly
    // and 3 After Size.
    std::vector<int> CheckedPeriods() {
        std::vector<int> checked;
        for (int id : {kDaily, kWeekly, kMonthly, kAfterSize}) {
            if (Button(id)->isChecked())
                checked.push_back(id);
        }
        return checked;
    }
    // Puts the id into each text, so that a failed comparison names the control whose state is
    // wrong.
    std::vector<std::string> EnabledOf(std::initializer_list<int> ids) {
        std::vector<std::string> out;
        for (int id : ids)
            out.push_back(std::to_string(id) + (Reachable(id)->isEnabled() ? " on" : " off"));
        return out;
    }
};

TEST_F(LoggingPageTest, ControlsOfTheDialog) {
    Install();
    ShowLogging();
    QWidget* page = m_sheet->ActivePage();
    ExpectDialogControls(page,
                         {
                             {kToFile, "QCheckBox", "Log connections to a file"},
                             {kFormat, "QComboBox", ""},
                             {kDirectory, "QLineEdit", ""},
                             {kBrowse, "QPushButton", "..."},
                             {kNewFiles, "QCheckBox", "Create new log files:"},
                             {kDaily, "QRadioButton", "Daily"},
                             {kWeekly, "QRadioButton", "Weekly"},
                             {kMonthly, "QRadioButton", "Monthly"},
                             {kAfterSize, "QRadioButton", "After Size:"},
                             {kSize, "QLineEdit", ""},
                             {kStatusWnd, "QCheckBox", "Log to the LogWindow."},
                             {kStatusEvent, "QCheckBox", "Log to the NT Event Viewer."},
                             {kErrorWnd, "QCheckBox", "Log to the LogWindow."},
                             {kErrorEvent, "QCheckBox", "Log to the NT Event Viewer."},
                             {kConnWnd, "QCheckBox", "Log to the LogWindow."},
                             {kConnEvent, "QCheckBox", "Log to the NT Event Viewer."},
                         },
                         "logging");
    for (int id : {kToFile, kFormat, kDirectory, kBrowse, kNewFiles, kDaily, kWeekly, kMonthly, kAfterSize, kSize,
                   kStatusWnd, kStatusEvent, kErrorWnd, kErrorEvent, kConnWnd, kConnEvent})
        EXPECT_TRUE(Control(page, id)->isVisible()) << id;
    // The message check boxes sit in their three groups.
    EXPECT_EQ(static_cast<QGroupBox*>(Button(kStatusEvent)->parentWidget())->title(), "Server Status Messages:");
    EXPECT_EQ(static_cast<QGroupBox*>(Button(kErrorWnd)->parentWidget())->title(), "Server Error Messages:");
    EXPECT_EQ(static_cast<QGroupBox*>(Button(kConnEvent)->parentWidget())->title(), "Server Connection Messages:");
    QStringList labels;
    for (QLabel* label : page->findChildren<QLabel*>())
        labels << admin::CaptionText(label->text());
    EXPECT_THAT(labels, ::testing::IsSupersetOf(
                            {QString("Norvo servers can log all connection activity to a file.  It can also log all "
                                     "server status messages and server error messages to (1) the LogWindow "
                                     "(available from the taskbar icon); or (2) the Windows NT Event Viewer on "
                                     "Windows NT."),
                             QString("NOTE: Logging connections can decrease server performance."),
                             QString("Log Format:"), QString("Logfile directory:"), QString("MB")}));
    ASSERT_EQ(Format()->count(), 1);
    EXPECT_EQ(Format()->itemText(0), "MS Proxy Verbose");
    EXPECT_EQ(Tabs()->tabText(m_sheet->ActiveIndex()), "Logging");
}

// Install is left out on purpose: with nothing stored, the pages have to fall back to their
// defaults.
TEST_F(LoggingPageTest, AFirstStartShowsMessage104AndTheDefaults) {
    ShowLogging();
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed())); // Internet Connection, Logging
    EXPECT_FALSE(Button(kToFile)->isChecked());
    // The expected folder comes from the platform function, so the test does not fix one system's
    // path.
    EXPECT_EQ(Edit(kDirectory)->text().toStdString(), platform::DefaultLogDirectory());
    EXPECT_FALSE(Button(kNewFiles)->isChecked());
    // A period is checked although the box for new log files is off; the two states are
    // independent.
    EXPECT_THAT(CheckedPeriods(), ElementsAre(kDaily));
    EXPECT_EQ(Edit(kSize)->text(), "5");
    for (int id : {kStatusEvent, kErrorWnd, kErrorEvent, kConnWnd, kConnEvent})
        EXPECT_FALSE(Button(id)->isChecked()) << id;
    EXPECT_TRUE(Button(kStatusWnd)->isChecked()) << "only status messages go to the LogWindow";
    EXPECT_EQ(Format()->currentIndex(), 0);
}

TEST_F(LoggingPageTest, TheStoredPeriodChecksItsButtonAndAnUnknownOneIsKept) {
    Install();
    PutDword("\\Logs", "Recycle", 2);
    ShowLogging();
    EXPECT_THAT(CheckedPeriods(), ElementsAre(kMonthly));
    CloseSheet();

    // 7 matches none of the four periods, so no button is checked. OK is then clicked without
    // choosing one, and the value that was read must be written back instead of being replaced by
    // a period.
    PutDword("\\Logs", "Recycle", 7);
    ShowLogging();
    EXPECT_THAT(CheckedPeriods(), IsEmpty());
    Click(kOk);
    EXPECT_EQ(GetValue("\\Logs", "Recycle"), Dword(7));
}

TEST_F(LoggingPageTest, ThePeriodIsTakenFromTheButtonsOnApply) {
    Install();
    // Both values are needed before the click: the period buttons are enabled only while logging
    // to a file and creating new files are both on. "FileRecyle" is the exact name of the stored
    // value.
    PutDword("\\Logs", "Enable", 1);
    PutDword("\\Logs", "FileRecyle", 1);
    ShowLogging();
    Click(kAfterSize);
    // Checking one button clears the one before it, so the list holds a single id.
    EXPECT_THAT(CheckedPeriods(), ElementsAre(kAfterSize));
    Click(kOk);
    EXPECT_EQ(GetValue("\\Logs", "Recycle"), Dword(3));
}

TEST_F(LoggingPageTest, LoggingToAFileEnablesTheFileControlsAndNewFilesThePeriods) {
    Install();
    PutDword("\\Logs", "Enable", 1);
    ShowLogging();
    const std::initializer_list<int> ids = {kFormat, kDirectory, kBrowse,    kNewFiles, kDaily,
                                            kWeekly, kMonthly,   kAfterSize, kSize};
    // "Enable" alone opens the first four controls; the periods and the size wait for the box for
    // new files.
    EXPECT_THAT(EnabledOf(ids), ElementsAre("1031 on", "1025 on", "2006 on", "1064 on", "1065 off", "1066 off",
                                            "1061 off", "1072 off", "1067 off"));
    // The size is enabled together with the periods, without After Size having been clicked.
    Click(kNewFiles);
    EXPECT_THAT(EnabledOf(ids), ElementsAre("1031 on", "1025 on", "2006 on", "1064 on", "1065 on", "1066 on", "1061 on",
                                            "1072 on", "1067 on"));
    // Turning off file logging disables the new files box as well but keeps its check mark. That
    // is why the next click brings the periods back at once.
    Click(kToFile);
    EXPECT_THAT(EnabledOf(ids), ElementsAre("1031 off", "1025 off", "2006 off", "1064 off", "1065 off", "1066 off",
                                            "1061 off", "1072 off", "1067 off"));
    Click(kToFile);
    EXPECT_THAT(EnabledOf(ids), ElementsAre("1031 on", "1025 on", "2006 on", "1064 on", "1065 on", "1066 on", "1061 on",
                                            "1072 on", "1067 on"));
    // The reverse case: with new files unchecked, switching file logging off and on again must
    // leave the periods and the size disabled.
    Click(kNewFiles);
    Click(kToFile);
    Click(kToFile);
    EXPECT_THAT(EnabledOf({kNewFiles, kDaily, kSize}), ElementsAre("1064 on", "1065 off", "1067 off"));
    // Leaving and coming back follows the boxes as they were left.
    ClickTab(PageIndex(100));
    ClickTab(PageIndex(141));
    EXPECT_THAT(EnabledOf({kFormat, kNewFiles, kDaily, kSize}),
                ElementsAre("1031 on", "1064 on", "1065 off", "1067 off"));
}

TEST_F(LoggingPageTest, ASizeOutsideOneTo2000IsRefusedOnLeaving) {
    Install();
    PutDword("\\Logs", "Enable", 1);
    PutDword("\\Logs", "FileRecyle", 1);
    ShowLogging();
    // These are the nearest integers outside the range on either side.
    for (const char* size : {"0", "2001"}) {
        SCOPED_TRACE(size);
        // The presenter collects messages, so the list is emptied for each size to show that one
        // attempt gives exactly one message.
        m_presenter.messages.clear();
        Type(kSize, size);
        // Leaving the page triggers the check; a refusal shows as the Logging page still being
        // active.
        ClickTab(PageIndex(100));
        EXPECT_EQ(m_sheet->ActivePage()->DialogId(), 141);
        EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer between 1 and 2000."));
    }
    m_presenter.messages.clear();
    // Text that is not a number gets a message of its own, without the range.
    Type(kSize, "x");
    ClickTab(PageIndex(100));
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer."));
    // The upper limit itself is valid: OK closes the sheet and 2000 is stored.
    Type(kSize, "2000");
    Click(kOk);
    EXPECT_FALSE(m_sheet->isVisible());
    EXPECT_EQ(GetValue("\\Logs", "MaxSize"), Dword(2000));
}

TEST_F(LoggingPageTest, ThePickersChoiceIsStoredUnchanged) {
    Install();
    PutDword("\\Logs", "Enable", 1);
    ShowLogging();
    // The answers are used up in order, one per click on the browse button. The empty one stands
    // for a cancelled picker.
    m_presenter.folders = {"", "D:\\Logs"};
    Click(kBrowse);
    EXPECT_FALSE(Button(kApply)->isEnabled()) << "cancelled: nothing changes";
    Click(kBrowse);
    // The title ends in a space, which the comparison includes. The cancelled call is listed too.
    EXPECT_THAT(m_presenter.pickerTitles,
                ElementsAre("Select the Logfile Directory ", "Select the Logfile Directory "));
    // The folder is taken as picked, with no separator added at its end.
    EXPECT_EQ(Edit(kDirectory)->text(), "D:\\Logs");
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kApply);
    EXPECT_EQ(GetValue("\\Logs", "Dir"), Sz("D:\\Logs"));
}

TEST_F(LoggingPageTest, OnlyTheTwoFileBoxesAndThePickerMarkThePageChanged) {
    Install();
    // With both boxes on, the period, size and directory controls used below are enabled.
    PutDword("\\Logs", "Enable", 1);
    PutDword("\\Logs", "FileRecyle", 1);
    ShowLogging();
    // Each click toggles a box from its installed state, so "StatusWnd" goes from 1 to 0 and
    // "ConnEvent" from 0 to 1 in the checks below.
    for (int id : {kStatusWnd, kStatusEvent, kErrorWnd, kErrorEvent, kConnWnd, kConnEvent, kWeekly})
        Click(id);
    Type(kSize, "12");
    Type(kDirectory, "/var/log/norvo/");
    EXPECT_FALSE(Button(kApply)->isEnabled());
    // OK saves them all the same.
    Click(kOk);
    EXPECT_EQ(GetValue("\\Logs", "StatusWnd"), Dword(0));
    EXPECT_EQ(GetValue("\\Logs", "ConnEvent"), Dword(1));
    EXPECT_EQ(GetValue("\\Logs", "Recycle"), Dword(1));
    EXPECT_EQ(GetValue("\\Logs", "MaxSize"), Dword(12));
    EXPECT_EQ(GetValue("\\Logs", "Dir"), Sz("/var/log/norvo/"));

    CloseSheet();
    // Each box gets a new sheet, so that an Apply button enabled by the first cannot hide a
    // failure of the second.
    for (int id : {kToFile, kNewFiles}) {
        ShowLogging();
        Click(id);
        EXPECT_TRUE(Button(kApply)->isEnabled()) << id;
        // Closing without OK discards the click. If file logging were saved as off, the new files
        // box would be disabled in the second round.
        CloseSheet();
    }
}

TEST_F(LoggingPageTest, TheFormatListAlwaysStartsAtItsFirstItem) {
    Install();
    PutDword("\\Logs", "Enable", 1);
    // The dialog brings one format; a second one lets a choice differ from the first item.
    auto addFormat = [this] {
        // Reaches the combo box through the sheet's page, not the active one, so it works before
        // Logging is shown but needs an open sheet.
        Control<QComboBox>(m_sheet->Page(PageIndex(141)), kFormat)->addItem(QStringLiteral("Other Format"));
    };
    OpenSheet();
    // The item is added before the page is activated, so activation has two items to choose from.
    addFormat();
    ShowLogging();
    EXPECT_EQ(Format()->currentIndex(), 0);
    // The choice is made with keys in the open list, as a user would: Down moves to the second
    // item and Return accepts it.
    Format()->showPopup();
    QTest::keyClick(Format()->view(), Qt::Key_Down);
    QTest::keyClick(Format()->view(), Qt::Key_Return);
    // Without this check a choice that failed would go unnoticed, since the first item would be
    // selected in the second sheet anyway.
    ASSERT_EQ(Format()->currentText(), "Other Format");
    Click(kOk);
    CloseSheet();

    OpenSheet();
    // The added item lives only in the widget, so the new sheet needs it again; otherwise the
    // earlier choice could not come back even if it had been kept.
    addFormat();
    ShowLogging();
    EXPECT_EQ(Format()->currentIndex(), 0);
    EXPECT_EQ(Format()->currentText(), "MS Proxy Verbose");
}

} // namespace
} // namespace admin_test
