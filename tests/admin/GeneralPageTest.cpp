// The General page, driven by clicks: the Start/Stop caption in every gateway state, starting,
// stopping and restarting, the restart notice after Apply, and the maker's web site.

#include "resources/Strings.h"
#include "tests/admin/WidgetTestSupport.h"

namespace admin_test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Fake = service_test::FakeServiceManager;

constexpr int kStartStop = 1001, kRestart = 1046, kTimestampCheck = 1004, kConnectionLogging = 1005;
constexpr int kGoToNorvo = 1042, kApply = 0x3021;

std::string Message(int id) {
    return std::string(resources::LoadMessage(id));
}

/// The start and stop reports are OK-only information boxes titled with the product's name.
void ExpectInformationBoxes(const testing_support::RecordingPresenter& presenter) {
    for (const auto& shown : presenter.messages) {
        EXPECT_EQ(shown.title, "Norvo Gateway Server") << shown.text;
        EXPECT_EQ(shown.buttons, platform::Buttons::Ok) << shown.text;
        EXPECT_EQ(shown.icon, platform::Icon::Information) << shown.text;
    }
}

class GeneralPageTest : public SheetTest {
protected:
    QString Caption() { return Button(kStartStop)->text(); }
};

TEST_F(GeneralPageTest, ControlsOfTheDialog) {
    OpenSheet();
    EXPECT_EQ(Caption(), "Start");
    EXPECT_EQ(Button(kRestart)->text(), "Restart");
    EXPECT_EQ(Button(kTimestampCheck)->text(), "Perform Timestamp Checking");
    EXPECT_FALSE(Button(kConnectionLogging)->isVisible());
    EXPECT_FALSE(Button(kConnectionLogging)->isEnabled());
    EXPECT_TRUE(Edit(1006)->isReadOnly());
    EXPECT_EQ(Button(kStartStop)->objectName(), "generalStartStop");
}

TEST_F(GeneralPageTest, StartAndStopFollowTheGateway) {
    StartSucceeds();
    OpenSheet();
    Click(kStartStop);
    EXPECT_EQ(Caption(), "Stop");
    EXPECT_THAT(m_launcher.commands, ElementsAre("Zelta.exe service"));
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed(), ReadFailed(), Message(113)));
}

TEST_F(GeneralPageTest, AStartThatFailsKeepsTheCaption) {
    OpenSheet();
    m_presenter.messages.clear();
    Click(kStartStop);
    EXPECT_EQ(Caption(), "Start");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(112)));
}

TEST_F(GeneralPageTest, StartReportsAreInformationBoxes) {
    OpenSheet();
    m_presenter.messages.clear();
    Click(kStartStop);
    StartSucceeds();
    Click(kStartStop);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(112), Message(113)));
    ExpectInformationBoxes(m_presenter);
}

TEST_F(GeneralPageTest, RestartWhileStoppedShowsNoStopMessageAndStarts) {
    StartSucceeds();
    OpenSheet();
    m_presenter.messages.clear();
    Click(kRestart);
    EXPECT_EQ(Caption(), "Stop");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(113)));
}

TEST_F(GeneralPageTest, TheCheckBoxEnablesApply) {
    OpenSheet();
    EXPECT_FALSE(Button(kApply)->isEnabled());
    Click(kTimestampCheck);
    EXPECT_TRUE(Button(kApply)->isEnabled());
}

TEST_F(GeneralPageTest, ApplyWhileStoppedSavesWithoutANotice) {
    OpenSheet();
    Click(kTimestampCheck);
    Click(kApply);
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(1));
    EXPECT_THAT(m_presenter.notices, IsEmpty());
}

TEST_F(GeneralPageTest, ApplyWhileRunningAsksForARestartUnlessSuppressed) {
    GatewayRuns(true);
    OpenSheet();
    EXPECT_EQ(Caption(), "Stop");
    Click(kTimestampCheck);
    m_presenter.neverAgainAnswers = {true};
    Click(kApply);
    EXPECT_THAT(m_presenter.notices, ElementsAre(Message(158)));

    Click(kTimestampCheck);
    Click(kApply);
    EXPECT_EQ(m_presenter.notices.size(), 1u) << "suppressed under \\Admin";
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(0));
}

TEST_F(GeneralPageTest, GoToNorvoOpensTheMakersSite) {
    OpenSheet();
    Click(kGoToNorvo);
    EXPECT_THAT(m_presenter.openedAddresses, ElementsAre("http://www.norvo.example/"));
}

class GeneralPageNtTest : public NtSheetTest {
protected:
    QString Caption() { return Button(kStartStop)->text(); }
};

TEST_F(GeneralPageNtTest, PausedShowsStopAndStopping) {
    m_scm.status = Fake::Status(platform::SERVICE_PAUSED);
    m_scm.afterAction = {Fake::Status(platform::SERVICE_STOPPED)};
    OpenSheet();
    EXPECT_EQ(Caption(), "Stop");
    m_presenter.messages.clear();
    Click(kStartStop);
    EXPECT_EQ(Caption(), "Start");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(115)));
}

TEST_F(GeneralPageNtTest, UndeterminedShowsStopAndStoppingFails) {
    m_scm.installed = false;
    OpenSheet();
    EXPECT_EQ(Caption(), "Stop");
    m_presenter.messages.clear();
    Click(kStartStop);
    EXPECT_EQ(Caption(), "Stop");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(114)));
}

TEST_F(GeneralPageNtTest, StopReportsAreInformationBoxes) {
    m_scm.status = Fake::Status(platform::SERVICE_PAUSED);
    m_scm.afterAction = {Fake::Status(platform::SERVICE_STOPPED)};
    OpenSheet();
    m_presenter.messages.clear();
    Click(kStartStop);
    m_scm.installed = false;
    Click(kRestart);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(115), Message(114), Message(112)));
    ExpectInformationBoxes(m_presenter);
}

TEST_F(GeneralPageNtTest, ActivationReadsTheStateAgain) {
    OpenSheet();
    EXPECT_EQ(Caption(), "Start");
    m_scm.status = Fake::Status(platform::SERVICE_RUNNING);
    ClickTab(1);
    ClickTab(0);
    EXPECT_EQ(Caption(), "Stop");
}

} // namespace
} // namespace admin_test
