// The Internet Connection page, driven by clicks and typing, with the dial-up stand-in loaded by
// name on each activation: phone books of 1, 32 and 33 entries, the saved connection looked up by
// prefix, the "not installed" paths (the stored connection survives them), the enabling rules, and
// the test dial with its messages, its hang-up and its Cancel.

#include "admin/CAdminPage.h"
#include "platform/SystemLibrary.h"
#include "settings/DialUp.h"
#include "settings/DialingSettings.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtCore/QTimer>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace admin_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The tests address controls by these numbers, and EnabledOf prints them, so a failed comparison
// reads "3001 off" for the seconds field.
constexpr int kConnect = 3000, kSeconds = 3001, kList = 3002, kUserName = 3003, kPassword = 3004, kUseDefault = 3005,
              kHangUp = 3006, kTest = 1033, kKeepOpen = 1038;
// Buttons of the sheet, not of the page. Both write the settings to the store; the tests read the
// stored values right after either click.
constexpr int kOk = 1, kApply = 0x3021;

// Names count from 1, so Entries(33) ends with "Entry 33" and the last name tells whether a list
// was cut short. A count of 0 gives an empty list.
std::vector<std::string> Entries(int count) {
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i)
        names.push_back("Entry " + std::to_string(i));
    return names;
}

/// The sheet on an installed store whose "\RAS" holds a configured connection, with the stand-in
/// loaded from the build's folder and a phone book and dial command of the test's own.
class DialingPageTest : public SheetTest {
protected:
    // The order matters: the configuration is installed first and the "\RAS" values are put over
    // it, so the tests start from a known active connection. RASTimeout is left alone. The member
    // variables below are set before this body runs, so the phone book's path is already in the
    // environment.
    DialingPageTest() {
        Phonebook({"My ISP", "Work"});
        admin::SheetSettings settings;
        // A fatal assertion cannot be used in a constructor, so a failed install is recorded and
        // the setup goes on.
        EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        PutSz("\\RAS", "RASConnName", "My ISP");
        PutDword("\\RAS", "RASActive", 1);
        PutSz("\\RAS", "RASUserName", "joe");
        PutSz("\\RAS", "RASPassword", "secret");
        // Drops whatever the setup reported, so a test that compares Texts() sees the messages of
        // its own steps.
        m_presenter.messages.clear();
    }

    // Writes one name per line and replaces the earlier content. The environment holds the path,
    // not the names, so a test may call this again while the sheet is open and see the new list at
    // the next activation.
    void Phonebook(const std::vector<std::string>& names) {
        std::ofstream out(m_dir.File("phonebook"));
        for (const auto& name : names)
            out << name << "\n";
    }
    /// A dial command that records its calls (and the dial's input) and ends with `status`; with
    /// `wait`, dialing waits until it is ended.
    void DialCommand(int status, bool wait = false) {
        // With status 0 a dial of "My ISP" logs "dial My ISP" and then the user name and password
        // from its input; a hang-up logs "hangup My ISP" alone. The status is the exit code of
        // both actions. The waiting form uses exec, so the sleep takes the shell's place and
        // ending that one process leaves no sleeping child behind.
        std::string path = m_dir.File("dial.sh");
        std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> '" << m_dir.File("calls") << "'\n"
                            << "[ \"$1\" = dial ] && cat >> '" << m_dir.File("calls") << "'\n"
                            << (wait ? "[ \"$1\" = dial ] && exec sleep 60\n" : "") << "exit " << status << "\n";
        // The stream above was a temporary, closed at the end of its statement, so the script is
        // complete on disk before it is made executable and run.
        chmod(path.c_str(), 0700);
        m_dial.emplace("NORVO_DIAL", path);
    }
    // Returns an empty string while the file does not exist, so it can be polled before the dial
    // command has run.
    std::string Calls() {
        std::ifstream in(m_dir.File("calls"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    /// Opens the sheet and clicks the page's tab.
    void ShowDialing() {
        OpenSheet();
        // 300 is the dialog id of the Internet Connection page; the tests use 100 for another page
        // to switch away to.
        ShowPage(300);
    }
    // Fails if the sheet stays where it was, so a test that expects the page to refuse to be left
    // must call ClickTab instead. The fatal assertion leaves this helper, not the test that called
    // it.
    void ShowPage(int dialogId) {
        int index = PageIndex(dialogId);
        ClickTab(index);
        ASSERT_EQ(m_sheet->ActiveIndex(), index);
    }
    QComboBox* List() { return Control<QComboBox>(m_sheet.get(), kList); }
    QStringList Items() {
        QStringList items;
        for (int i = 0; i < List()->count(); ++i)
            items << List()->itemText(i);
        return items;
    }
    /// Opens the drop-down and picks an item with the keyboard, as the user does.
    void Choose(int index) {
        // Setting the view's current index just highlights the item; Return in the open drop-down
        // is what commits it and sends the combo box's signals for a user's choice. Setting the
        // combo box's index directly would skip the signal for a user's activation.
        QComboBox* list = List();
        list->showPopup();
        QAbstractItemView* view = list->view();
        view->setCurrentIndex(list->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }
    bool Enabled(int id) { return Reachable(id)->isEnabled(); }
    // Keeps the order of the ids given and joins number and state, so one comparison covers a
    // whole group of controls and its failure names the one that differs.
    std::vector<std::string> EnabledOf(std::initializer_list<int> ids) {
        std::vector<std::string> out;
        for (int id : ids)
            out.push_back(std::to_string(id) + (Enabled(id) ? " on" : " off"));
        return out;
    }

    // Holds for the whole test unless a test puts a narrower ScopedLibraryDirectory over it, which
    // applies until that object's scope ends.
    platform::ScopedLibraryDirectory m_libraries{testing_support::BinDir()};
    service_test::ScopedEnv m_phonebook{"NORVO_PHONEBOOK", m_dir.File("phonebook")};
    // Empty until a test has written its script, since the path is worth setting once there is
    // something to run.
    std::optional<service_test::ScopedEnv> m_dial;
    service_test::ScopedEnv m_noDial{"NORVO_DIAL", std::nullopt};
};

TEST_F(DialingPageTest, ControlsOfTheDialog) {
    ShowDialing();
    QWidget* page = m_sheet->ActivePage();
    ExpectDialogControls(page,
                         {
                             {kConnect, "QCheckBox", "Connect using RAS"},
                             {kList, "QComboBox", ""},
                             {kHangUp, "QCheckBox", "Hang up after (seconds):"},
                             {kSeconds, "QLineEdit", ""},
                             {kKeepOpen, "QCheckBox", "Always keep connection open."},
                             {kUseDefault, "QCheckBox", "Use default Username and Password"},
                             {kUserName, "QLineEdit", ""},
                             {kPassword, "QLineEdit", ""},
                             {kTest, "QPushButton", "Test"},
                         },
                         "dialing");
    // Check box 3005 never shows.
    EXPECT_FALSE(Button(kUseDefault)->isVisible());
    EXPECT_EQ(Edit(kPassword)->echoMode(), QLineEdit::Password);
    // Compared as a superset, so further labels on the page do not fail the test.
    QStringList labels;
    for (QLabel* label : page->findChildren<QLabel*>())
        labels << admin::CaptionText(label->text());
    EXPECT_THAT(labels,
                ::testing::IsSupersetOf({QString("Connection Name:"), QString("Username:"), QString("Password:")}));
    EXPECT_EQ(Tabs()->tabText(m_sheet->ActiveIndex()), "Internet Connection");
}

TEST_F(DialingPageTest, TheStoredConnectionShowsWithTheAccount) {
    ShowDialing();
    EXPECT_THAT(Items(), ElementsAre("My ISP", "Work"));
    EXPECT_EQ(List()->currentText(), "My ISP");
    EXPECT_TRUE(Button(kConnect)->isChecked());
    EXPECT_TRUE(Button(kHangUp)->isChecked());
    // The fixture stores no timeout, so this is the default of 600 seconds.
    EXPECT_EQ(Edit(kSeconds)->text(), "600");
    EXPECT_EQ(Edit(kUserName)->text(), "joe");
    EXPECT_EQ(Edit(kPassword)->text(), "secret");
    // "Always keep connection open" is off because hanging up is ticked: the seconds field and
    // that box are enabled in turn, not together.
    EXPECT_THAT(EnabledOf({kConnect, kList, kHangUp, kSeconds, kKeepOpen, kUserName, kPassword, kTest}),
                ElementsAre("3000 on", "3002 on", "3006 on", "3001 on", "1038 off", "3003 on", "3004 on", "1033 on"));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // Filling the controls from the store must not count as a change by the user.
    EXPECT_FALSE(Button(kApply)->isEnabled());
}

TEST_F(DialingPageTest, ASavedNameThatBeginsAnEntrySelectsIt) {
    Phonebook({"ISP Dialup"});
    // "isp" matches the first three letters of "ISP Dialup" without regard to case, and that is
    // enough to select it.
    PutSz("\\RAS", "RASConnName", "isp");
    ShowDialing();
    EXPECT_EQ(List()->currentText(), "ISP Dialup");
    EXPECT_TRUE(Button(kConnect)->isChecked());
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    Click(kOk);
    // Saving stores the full text of the selected entry, so the shorter name is replaced.
    EXPECT_EQ(GetValue("\\RAS", "RASConnName"), Sz("ISP Dialup"));
}

TEST_F(DialingPageTest, ThePrefixSearchFoldsAccentedLettersToo) {
    // The two spellings differ in encoding as well as case: the capital letter is the bytes C3 89
    // in the phone book, the small one the single byte E9 in the store. A comparison of raw bytes
    // would find nothing.
    Phonebook({"Work", "CAF\u00C9 Net"});     // the phone book is UTF-8 text
    PutSz("\\RAS", "RASConnName", "caf\xE9"); // stored text is Windows-1252
    ShowDialing();
    EXPECT_EQ(List()->currentText(), QString::fromUtf8("CAF\u00C9 Net"));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_TRUE(Button(kConnect)->isChecked());
}

// A phone book that cannot be listed is no proof that the stored connection is gone: its name is
// kept, whatever the list shows.
TEST_F(DialingPageTest, APhoneBookThatCannotBeListedKeepsTheStoredConnection) {
    const std::string folder = m_dir.File("phonebook-folder");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // A folder in the file's place makes reading the names fail while the path still exists. This
    // covers the fixture's variable until the test ends.
    service_test::ScopedEnv phonebook("NORVO_PHONEBOOK", folder);
    ShowDialing();
    EXPECT_THAT(Items(), IsEmpty());
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The RAS/DUN Connection \"My ISP\" no longer exists."));
    // Whether the box can be ticked depends on the library, not on the list having entries.
    EXPECT_TRUE(Button(kConnect)->isEnabled()) << "the library is there";
    Click(kOk);
    EXPECT_EQ(GetValue("\\RAS", "RASConnName"), Sz("My ISP"));
    // The name survives but the connection is switched off, because the page unticked Connect when
    // it found no match.
    EXPECT_EQ(GetValue("\\RAS", "RASActive"), Dword(0));
}

TEST_F(DialingPageTest, SeveralMatchesTakeTheFirstFromTheSecondItemOn) {
    Phonebook({"ISP one", "Work", "isp two", "ISP three"});
    PutSz("\\RAS", "RASConnName", "ISP");
    ShowDialing();
    // The search begins at index 1, so it passes "Work" and stops at "isp two", index 2. "ISP one"
    // at index 0 would be tried last, after "ISP three".
    EXPECT_EQ(List()->currentText(), "isp two");
}

TEST_F(DialingPageTest, ThirtyTwoAndThirtyThreeEntriesAreListedWhole) {
    for (int count : {32, 33}) {
        SCOPED_TRACE(count);
        Phonebook(Entries(count));
        // The last entry is the saved one, so a list that loses its end fails on the selection as
        // well as on the items.
        PutSz("\\RAS", "RASConnName", "Entry " + std::to_string(count));
        ShowDialing();
        QStringList expected;
        for (const auto& name : Entries(count))
            expected << QString::fromStdString(name);
        EXPECT_EQ(Items(), expected);
        EXPECT_EQ(List()->currentText(), QString::fromStdString("Entry " + std::to_string(count)));
        EXPECT_TRUE(Button(kConnect)->isChecked());
        EXPECT_THAT(m_presenter.Texts(), IsEmpty());
        // The next round opens a sheet of its own on a phone book of another length.
        CloseSheet();
    }
}

TEST_F(DialingPageTest, ASavedConnectionNoLongerInThePhoneBookIsReported) {
    Phonebook({"Work"});
    ShowDialing();
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The RAS/DUN Connection \"My ISP\" no longer exists."));
    EXPECT_EQ(List()->currentText(), "Work");
    EXPECT_FALSE(Button(kConnect)->isChecked());
    // With Connect unticked all the other controls go off, but Connect itself stays on so that the
    // user can pick a new connection.
    EXPECT_THAT(
        EnabledOf({kConnect, kList, kSeconds, kKeepOpen, kHangUp, kTest, kUserName, kPassword}),
        ElementsAre("3000 on", "3002 off", "3001 off", "1038 off", "3006 off", "1033 off", "3003 off", "3004 off"));
    Click(kOk);
    EXPECT_EQ(GetValue("\\RAS", "RASActive"), Dword(0));
    // Here the phone book was read, so the entry shown takes the place of the lost name; with an
    // unreadable phone book the stored name is kept instead.
    EXPECT_EQ(GetValue("\\RAS", "RASConnName"), Sz("Work"));
}

TEST_F(DialingPageTest, TheNoLongerExistsMessageCutsALongName) {
    std::string name(600, 'n');
    // The opening up to the quotation mark is 24 characters, so of the 600 letters at most 487 fit
    // into the 511.
    EXPECT_EQ(admin::NoLongerExistsMessage(name).size(), 511u);
    EXPECT_EQ(admin::NoLongerExistsMessage(name).substr(0, 24), "The RAS/DUN Connection \"");
}

TEST_F(DialingPageTest, AMissingOrIncompleteLibraryKeepsTheStoredConnection) {
    struct Case {
        std::string folder;
        const char* text;
    };
    const Case cases[] = {
        {m_dir.File("no-libraries"), "DUN Not Installed."},
        {testing_support::BinDir() + "/standin-tests/ras-incomplete", "DUN Not Installed Correctly."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The incomplete library has to exist for this case to mean anything; without this check,
        // a file that was not built would look like a wrong message.
        if (c.folder.find("ras-incomplete") != std::string::npos) {
            struct stat info {};
            ASSERT_EQ(stat((c.folder + "/librasapi32.so").c_str(), &info), 0) << "built with the tests";
        }
        platform::ScopedLibraryDirectory folder(c.folder);
        ShowDialing();
        // The status text is the one item in the list, where a connection name would be.
        EXPECT_THAT(Items(), ElementsAre(c.text));
        EXPECT_EQ(List()->currentText(), c.text);
        EXPECT_FALSE(Button(kConnect)->isChecked());
        EXPECT_FALSE(Button(kConnect)->isEnabled());
        EXPECT_THAT(m_presenter.Texts(), IsEmpty());
        Click(kOk);
        // The status text is the current item when OK is clicked, yet it must not be saved as the
        // connection's name.
        EXPECT_EQ(GetValue("\\RAS", "RASConnName"), Sz("My ISP"));
        EXPECT_EQ(GetValue("\\RAS", "RASActive"), Dword(0));
        CloseSheet();
        // OK has just stored 0. Without putting 1 back, the next round would find Connect unticked
        // for the wrong reason.
        PutDword("\\RAS", "RASActive", 1);
    }
}

TEST_F(DialingPageTest, EachActivationLoadsTheLibraryAndThePhoneBookAgain) {
    {
        platform::ScopedLibraryDirectory none(m_dir.File("no-libraries"));
        ShowDialing();
        EXPECT_THAT(Items(), ElementsAre("DUN Not Installed."));
    }
    // Installed, and an entry added, while the sheet is open.
    Phonebook({"My ISP", "Work", "Backup"});
    // The library and the phone book are read on activation, so the page has to be left and
    // entered again to notice the change.
    ShowPage(100);
    ShowPage(300);
    EXPECT_THAT(Items(), ElementsAre("My ISP", "Work", "Backup"));
    EXPECT_EQ(List()->currentText(), "My ISP");
    EXPECT_TRUE(Button(kConnect)->isEnabled());
    EXPECT_FALSE(Button(kConnect)->isChecked()) << "switched off in the page until saved";
}

TEST_F(DialingPageTest, AZeroTimeoutShowsHangUpOffAndIsKept) {
    // Stored seconds of 0 stand for no hang-up at all, so the page shows the box unticked.
    PutDword("\\RAS", "RASTimeout", 0);
    ShowDialing();
    EXPECT_FALSE(Button(kHangUp)->isChecked());
    EXPECT_FALSE(Edit(kSeconds)->isEnabled());
    EXPECT_TRUE(Button(kKeepOpen)->isEnabled());
    Click(kOk);
    EXPECT_EQ(GetValue("\\RAS", "RASTimeout"), Dword(0));
}

TEST_F(DialingPageTest, UntickingHangUpStoresZeroWhateverTheFieldShows) {
    ShowDialing();
    Click(kHangUp);
    EXPECT_FALSE(Edit(kSeconds)->isEnabled());
    EXPECT_TRUE(Button(kKeepOpen)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    // Apply saves with the sheet still open. The stored 0 comes from the unticked box, not from
    // the seconds field.
    Click(kApply);
    EXPECT_EQ(GetValue("\\RAS", "RASTimeout"), Dword(0));
}

TEST_F(DialingPageTest, AStoredUseDefaultOfOneIsWrittenBackAsZero) {
    PutDword("\\RAS", "RASUseDefault", 1);
    ShowDialing();
    // The stored 1 is ignored on loading, and as the box is not visible the user cannot tick it,
    // so 0 is what gets saved.
    EXPECT_FALSE(Button(kUseDefault)->isChecked());
    Click(kOk);
    EXPECT_EQ(GetValue("\\RAS", "RASUseDefault"), Dword(0));
}

TEST_F(DialingPageTest, ActivatingClearsTheModifiedMark) {
    ShowDialing();
    Type(kUserName, "ann");
    EXPECT_TRUE(Button(kApply)->isEnabled());
    ShowPage(100);
    ShowPage(300);
    EXPECT_FALSE(Button(kApply)->isEnabled());
    // Switching pages resets the mark but keeps the typed text.
    EXPECT_EQ(Edit(kUserName)->text(), "ann");
    // OK saves the page although Apply is disabled, so the cleared mark does not lose the edit.
    Click(kOk);
    EXPECT_EQ(GetValue("\\RAS", "RASUserName"), Sz("ann"));
}

TEST_F(DialingPageTest, WhatMarksThePageChanged) {
    ShowDialing();
    // Leaving and entering the page clears the mark first, so the result comes from this action
    // alone. The page's contents carry over from one call to the next, so the order of the calls
    // below matters.
    auto changedBy = [this](const std::function<void()>& act) {
        ShowPage(100);
        ShowPage(300);
        act();
        return Button(kApply)->isEnabled();
    };
    EXPECT_TRUE(changedBy([this] { Click(kHangUp); }));
    EXPECT_TRUE(changedBy([this] { Click(kKeepOpen); })) << "enabled now that hanging up is off";
    EXPECT_TRUE(changedBy([this] { Type(kSeconds, "60"); }));
    EXPECT_TRUE(changedBy([this] { Type(kPassword, "pw"); }));
    EXPECT_TRUE(changedBy([this] { Choose(1); }));
    EXPECT_EQ(List()->currentText(), "Work");
    // Return on the item already selected is still a choice by the user, but it changes nothing
    // and must leave Apply disabled.
    EXPECT_FALSE(changedBy([this] { Choose(1); })) << "the same connection chosen again";
}

TEST_F(DialingPageTest, ConnectAndHangUpSwitchTheOtherControls) {
    ShowDialing();
    const std::initializer_list<int> ids = {kList, kSeconds, kKeepOpen, kHangUp, kTest, kUserName, kPassword};
    Click(kConnect);
    EXPECT_THAT(EnabledOf(ids),
                ElementsAre("3002 off", "3001 off", "1038 off", "3006 off", "1033 off", "3003 off", "3004 off"));
    Click(kConnect);
    EXPECT_THAT(EnabledOf(ids),
                ElementsAre("3002 on", "3001 on", "1038 off", "3006 on", "1033 on", "3003 on", "3004 on"));
    Click(kHangUp);
    EXPECT_THAT(EnabledOf({kSeconds, kKeepOpen}), ElementsAre("3001 off", "1038 on"));
    // Switching Connect off and on must bring back the state that follows from the hang-up box,
    // not enable everything.
    Click(kConnect);
    Click(kConnect);
    EXPECT_THAT(EnabledOf({kSeconds, kKeepOpen}), ElementsAre("3001 off", "1038 on"));
    Click(kHangUp);
    EXPECT_THAT(EnabledOf({kSeconds, kKeepOpen}), ElementsAre("3001 on", "1038 off"));
    Type(kSeconds, "abc");
    // ClickTab rather than ShowPage, because the page must refuse to be left while the seconds are
    // not a number.
    ClickTab(PageIndex(100));
    EXPECT_EQ(Tabs()->tabText(m_sheet->ActiveIndex()), "Internet Connection");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer."));
}

TEST_F(DialingPageTest, ASuccessfulTestDialHangsUpAfterOk) {
    DialCommand(0);
    ShowDialing();
    Type(kUserName, "ann");
    std::string callsWhileShown;
    // Takes the log at the moment the message is up. Looking after the click alone could not tell
    // whether the hang-up came before or after OK.
    m_presenter.whileShown = [&](const testing_support::RecordingPresenter::Shown&) { callsWhileShown = Calls(); };
    Click(kTest);
    EXPECT_EQ(callsWhileShown, "dial My ISP\nann\nsecret\n") << "connected while the message shows";
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_EQ(m_presenter.messages[0].text,
              "Dial has succeded.\r\rNow try to reach a server on the internet.\rYou can do this by using a Web "
              "Browser, or the Ping command.\r\rWhen you are ready to hangup the connection,\rpress the OK button.");
    EXPECT_EQ(m_presenter.messages[0].buttons, platform::Buttons::Ok);
    // The controls' values, not the stored ones; nothing stored.
    EXPECT_EQ(Calls(), "dial My ISP\nann\nsecret\nhangup My ISP\n");
    EXPECT_EQ(GetValue("\\RAS", "RASUserName"), Sz("joe"));
}

TEST_F(DialingPageTest, AFailedTestDialShowsTheLibrarysTextAndHangsUp) {
    DialCommand(3);
    ShowDialing();
    Click(kTest);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The dial command reported an error."));
    // A dial that failed is hung up too, after the account was passed to it.
    EXPECT_EQ(Calls(), "dial My ISP\njoe\nsecret\nhangup My ISP\n");
}

TEST_F(DialingPageTest, CancelEndsADialInProgressWithoutAMessage) {
    DialCommand(0, true);
    ShowDialing();
    // Cancel once the dial command runs; the sheet keeps handling events meanwhile.
    QString boxText;
    auto start = std::chrono::steady_clock::now();
    // Click(kTest) does not return until the dial is over, so Cancel has to be clicked from a
    // timer that fires while the sheet handles events.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Once the command has read the account too: a Cancel before that ends it with its input unread.
        if (!box || box->objectName() != "busyBox" || Calls().find("secret\n") == std::string::npos)
            return;
        // Stopped before the click, so that events handled during it cannot bring this function in
        // again.
        poll.stop();
        // Read before Cancel, which changes the text of the box.
        boxText = box->findChild<QLabel*>("busyText")->text();
        QTest::mouseClick(box->findChild<QPushButton*>("busyCancel"), Qt::LeftButton);
    });
    poll.start(10);
    Click(kTest);
    EXPECT_EQ(boxText, "Dialing...");
    // The script would sleep for 60 seconds, so returning within 30 shows that the dial was ended
    // and did not run out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(Calls(), "dial My ISP\njoe\nsecret\nhangup My ISP\n");
}

// Whether process `pid` has ended: gone, or a zombie that its new parent has not reaped yet.
bool ProcessEnded(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return true;
    // The name in parentheses may itself contain spaces or a ")", so the last one is taken. In
    // "123 (sleep) Z 1" it is at index 10 and the state letter two further, at 12.
    std::size_t close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(DialingPageTest, CancelEndsWhatTheDialCommandStarted) {
    const std::string childFile = m_dir.File("child");
    const std::string path = m_dir.File("dial.sh");
    // The script starts a sleep in the background, stores its process id and waits for it. The id
    // is written to another name and then moved, so the poll cannot find the file before the
    // number is in it. This script does not read its input, so the log holds no account lines.
    std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> '" << m_dir.File("calls") << "'\n"
                        << "if [ \"$1\" = dial ]; then sleep 60 & echo $! > '" << childFile << ".new'; mv '"
                        << childFile << ".new' '" << childFile << "'; wait; fi\n";
    chmod(path.c_str(), 0700);
    m_dial.emplace("NORVO_DIAL", path);
    ShowDialing();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box || box->objectName() != "busyBox" || !std::filesystem::exists(childFile))
            return;
        poll.stop();
        QTest::mouseClick(box->findChild<QPushButton*>("busyCancel"), Qt::LeftButton);
    });
    poll.start(10);
    Click(kTest);
    std::ifstream in(childFile);
    pid_t child = 0;
    ASSERT_TRUE(in >> child) << "the dial command started its child";
    // The child may end a little after the click returns. Ten seconds is far below its sleep of
    // 60, so a child that simply finished cannot pass for one that was ended.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ProcessEnded(child) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Kept in a variable so that the clean-up below does not change the result being checked.
    const bool ended = ProcessEnded(child);
    if (!ended)
        kill(child, SIGKILL); // our own child's child: not left for 60 seconds
    EXPECT_TRUE(ended) << "the child of the dial command still runs";
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(Calls(), "dial My ISP\nhangup My ISP\n");
}

TEST_F(DialingPageTest, TheTestDialWithoutTheLibrarySaysSo) {
    ShowDialing();
    // Taken away after the page was filled, so Test is still enabled; the click has to look for
    // the library again and report it missing.
    platform::ScopedLibraryDirectory folder(m_dir.File("no-libraries"));
    Click(kTest);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("DUN Not Installed."));
}

TEST(DialingRules, PrefixSearchStartsAtTheSecondItemAndWraps) {
    const std::vector<std::string> items = {"ISP one", "Work", "isp two"};
    // Tried in the order 1, 2, 0: "Work" does not match and "isp two" does. "ISP ONE" below
    // matches neither of the first two and is found at 0 after wrapping.
    EXPECT_EQ(admin::FindConnectionItem(items, "isp"), 2);
    EXPECT_EQ(admin::FindConnectionItem(items, "ISP ONE"), 0);
    EXPECT_EQ(admin::FindConnectionItem(items, "work"), 1);
    // The item must begin with the text searched for, not the other way round, so "Work" is no
    // match for "Works".
    EXPECT_EQ(admin::FindConnectionItem(items, "Works"), -1);
    EXPECT_EQ(admin::FindConnectionItem({}, "isp"), -1);
    // With a single item the start at the second is already past the end, and the search wraps to
    // index 0.
    EXPECT_EQ(admin::FindConnectionItem({"Only"}, "o"), 0);
    // Stored text: the accented letters of Windows-1252 fold as A to Z do.
    EXPECT_EQ(admin::FindConnectionItem({"Work", "CAF\xC9 Net"}, "caf\xE9"), 1);
    EXPECT_EQ(admin::FindConnectionItem({"Work", "caf\xE9 net"}, "CAF\xC9"), 1);
    // Folding joins the two cases of a letter; it does not drop the accent.
    EXPECT_EQ(admin::FindConnectionItem({"Work", "CAFE Net"}, "caf\xE9"), -1);
}

class DialingPageNtTest : public NtSheetTest {};

TEST_F(DialingPageNtTest, WindowsNtNamesRas) {
    platform::ScopedLibraryDirectory folder(m_dir.File("no-libraries"));
    OpenSheet();
    ClickTab(PageIndex(300));
    EXPECT_EQ(Control<QComboBox>(m_sheet.get(), kList)->currentText(), "RAS Not Installed.");
    // Asks for the text directly, so this case needs no incomplete library to load.
    EXPECT_EQ(admin::DialUpUnavailableText(admin::DialUpAvailability::Incomplete), "RAS Not Installed Correctly.");
}

} // namespace
} // namespace admin_test
