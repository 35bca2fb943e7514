// The General page, driven by clicks: the Start/Stop caption in every gateway state, starting,
// stopping and restarting, the restart notice after Apply, and the maker's web site.

#include "resources/Strings.h"
#include "service/ServiceController.h"
#include "tests/admin/WidgetTestSupport.h"
#include "tests/service/ControlPeer.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sys/stat.h>
#include <thread>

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
    QString Caption() { return admin::CaptionText(Button(kStartStop)->text()); }
};

/// What the window's thread saw when a sleep of the service controller asked it to look: the text
/// of the modal box then shown and the Start/Stop caption.
struct Seen {
    QString box;
    QString caption;
    bool operator==(const Seen&) const = default;
};
void PrintTo(const Seen& seen, std::ostream* out) {
    *out << "{" << seen.box.toStdString() << ", " << seen.caption.toStdString() << "}";
}

/// Lets the controller's thread ask the window's thread to look, and get the answer. A window
/// that is frozen while the controller waits never answers: the look then gives up after ten
/// seconds and reports nothing seen.
class WindowLook : public QObject {
public:
    explicit WindowLook(std::function<QString()> caption) : m_caption(std::move(caption)) {
        connect(&m_timer, &QTimer::timeout, this, &WindowLook::Answer);
        m_timer.start(5);
    }
    /// Called off the window's thread.
    Seen Look() {
        std::unique_lock lock(m_mutex);
        m_asked = true;
        if (!m_answered.wait_for(lock, std::chrono::seconds(10), [this] { return !m_asked; })) {
            m_asked = false;
            return {};
        }
        return m_seen;
    }

private:
    void Answer() {
        std::lock_guard lock(m_mutex);
        if (!m_asked)
            return;
        QWidget* modal = QApplication::activeModalWidget();
        auto* text = modal && modal->objectName() == "busyBox" ? modal->findChild<QLabel*>("busyText") : nullptr;
        m_seen = {text ? text->text() : QString(), m_caption()};
        m_asked = false;
        m_answered.notify_all();
    }

    std::function<QString()> m_caption;
    QTimer m_timer;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    bool m_asked = false;
    Seen m_seen;
};

TEST_F(GeneralPageTest, ControlsOfTheDialog) {
    OpenSheet();
    EXPECT_EQ(Caption(), "Start");
    EXPECT_EQ(admin::CaptionText(Button(kRestart)->text()), "Restart");
    EXPECT_EQ(admin::CaptionText(Button(kTimestampCheck)->text()), "Perform Timestamp Checking");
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

// A stop keeps its waits (polls of 100 ms, then 4.5 s once the gateway has gone), and the window
// keeps answering meanwhile: the wait runs behind a busy box.
TEST_F(GeneralPageTest, TheWindowKeepsDrawingWhileTheGatewayStops) {
    service_test::ControlPeer gateway(service_test::ControlPeer::Reply("Stopping"));
    GatewayRuns(true);
    OpenSheet();
    m_presenter.messages.clear();
    WindowLook window([this] { return Caption(); });
    std::vector<Seen> seen;
    m_clock.onSleep = [&] {
        m_markers.gatewayHolds = false; // gone after the first poll
        if (m_clock.sleeps.back() == service::kAfterStopWaitMs)
            seen.push_back(window.Look());
    };
    Click(kStartStop);
    EXPECT_THAT(m_clock.sleeps, ElementsAre(100u, 4500u));
    EXPECT_THAT(seen, ElementsAre(Seen{"Stopping Norvo Gateway Server...", "Stop"}));
    EXPECT_EQ(Caption(), "Start");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(115)));
    EXPECT_EQ(QApplication::activeModalWidget(), m_sheet.get()) << "the box has gone";
}

// Restart: the stop, then the caption "Start", then the start, each half behind the box.
TEST_F(GeneralPageTest, RestartRunsBothHalvesBehindTheBox) {
    service_test::ControlPeer gateway(service_test::ControlPeer::Reply("Stopping"));
    GatewayRuns(true);
    OpenSheet();
    m_presenter.messages.clear();
    WindowLook window([this] { return Caption(); });
    std::vector<Seen> seen;
    bool started = false;
    m_launcher.onStart = [&] { started = true; };
    m_clock.onSleep = [&] {
        if (m_clock.sleeps.back() != service::kPollIntervalMs || started)
            seen.push_back(window.Look());
        m_markers.gatewayHolds = started; // gone after the first poll of the stop, up after the first of the start
    };
    Click(kRestart);
    EXPECT_THAT(m_clock.sleeps, ElementsAre(100u, 4500u, 100u));
    EXPECT_THAT(seen, ElementsAre(Seen{"Stopping Norvo Gateway Server...", "Stop"},
                                  Seen{"Starting Norvo Gateway Server...", "Start"}));
    EXPECT_EQ(Caption(), "Stop");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(113)));
}

// Start with the system's own launcher: the gateway program ends at once (it cannot run here),
// and the sheet is left with no <defunct> child to collect.
TEST_F(GeneralPageTest, AStartLeavesNoZombieChild) {
    const std::string out = m_dir.File("gateway.pid");
    const std::string program = m_dir.File("gateway");
    std::ofstream(program) << "#!/bin/sh\necho $$ > '" << out << ".tmp'; mv '" << out << ".tmp' '" << out << "'\n";
    ::chmod(program.c_str(), 0700);
    service_test::ScopedEnv gateway("NORVO_GATEWAY", program);
    // The double the fixture installed steps aside for the test.
    platform::ProcessLauncher* installed = platform::Current<platform::ProcessLauncher>::Exchange(nullptr);
    OpenSheet();
    m_presenter.messages.clear();
    Click(kStartStop);
    platform::Current<platform::ProcessLauncher>::Exchange(installed);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(Message(112)));

    int pid = 0;
    for (int i = 0; i < 1000 && !(std::ifstream(out) >> pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_GT(pid, 0) << "the gateway program ran";
    ASSERT_TRUE(testing_support::WaitUntilEnded(pid));
    EXPECT_THAT(testing_support::ZombieChildren(), IsEmpty());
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
    QString Caption() { return admin::CaptionText(Button(kStartStop)->text()); }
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
