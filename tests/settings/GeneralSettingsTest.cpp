// The General page's settings without a window: the root values, their load and save, and the
// caption and message of its buttons for each gateway state and outcome.

#include "settings/GeneralSettings.h"

#include "resources/Strings.h"
#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/service/Fakes.h"

#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Checks the General page in two halves: its values, loaded when GeneralSettings is constructed
// and written back by SaveSettings, and its buttons, run against doubles of the gateway.
// PressStartStop and PressRestart act on whatever doubles are installed at that moment, show their
// outcome through m_presenter and return the caption the button takes next. Each button case
// therefore needs its Gateway built and set up before the press.
class GeneralSettingsTest : public AdminTest {};

TEST_F(GeneralSettingsTest, GeneralMissingVersionResetsBothFlagsWithMessage104) {
    // Both flags are stored as 1, so reading 0 proves that the missing Version resets them.
    // Storing them also makes the root key exist, without which the load would show no message.
    PutDword("", "TimeStampCheck", 1);
    PutDword("", "VerboseLog", 1);
    GeneralSettings general;
    EXPECT_EQ(general.timestampCheck, 0u);
    EXPECT_EQ(general.verboseLog, 0u);
    EXPECT_EQ(general.version, "3.0");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
}

TEST_F(GeneralSettingsTest, GeneralKeepsVerboseLogThroughSaves) {
    // 2.9 differs from the default 3.0, so a save that wrote the default instead of the loaded
    // version would be noticed.
    PutSz("", "Version", "2.9");
    PutDword("", "TimeStampCheck", 1);
    PutDword("", "VerboseLog", 1);
    // Each round loads what the round before it saved, so a flag lost in a save shows up at the
    // next load.
    for (int i = 0; i < 3; ++i) {
        GeneralSettings general;
        EXPECT_EQ(general.verboseLog, 1u);
        EXPECT_TRUE(general.SaveSettings());
    }
    EXPECT_EQ(GetValue("", "VerboseLog"), Dword(1));
    EXPECT_EQ(GetValue("", "Version"), Sz("2.9"));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

TEST_F(GeneralSettingsTest, GeneralSaveFailsWithoutItsKey) {
    GeneralSettings general;
    EXPECT_FALSE(general.SaveSettings());
    // A failed save must not leave the key behind: creating it is left to first-run setup.
    EXPECT_FALSE(KeyExists(kRoot));
}

// The gateway's doubles: the running marker, the start command and, when `nt` is set, a scripted
// service control manager.
struct Gateway {
    // The clock comes first because scm is constructed with a reference to it.
    service_test::FakeClock clock;
    service_test::FakeMarkerSpace markers;
    service_test::FakeLauncher launcher;
    service_test::FakeServiceManager scm{clock};
    service_test::FakeSystemInfo ntInfo{platform::VER_PLATFORM_WIN32_NT};
    // The scoped objects stand after the doubles they refer to. Members are destroyed in reverse
    // order, so each override ends while its double is still alive.
    platform::ScopedClock scopedClock{clock};
    platform::ScopedMarkerSpace scopedMarkers{markers};
    platform::ScopedProcessLauncher scopedLauncher{launcher};
    platform::ScopedServiceManager scopedScm{scm};
    // Stays empty unless a setup fills it, so a case runs with the NT system information only when
    // it asks for it.
    std::optional<platform::ScopedSystemInfo> scopedNt;
};
using GatewaySetup = std::function<void(Gateway&)>;
using Fake = service_test::FakeServiceManager;

// The service is in `state` until an action, then in `after`, unless the action fails.
GatewaySetup Nt(platform::DWORD state, std::optional<platform::DWORD> after) {
    // Captured by value, because the returned function runs long after the parameters of Nt are
    // gone.
    return [=](Gateway& g) {
        g.scopedNt.emplace(g.ntInfo);
        g.scm.status = Fake::Status(state);
        // With a value, the action succeeds and the status becomes that one; without it, the
        // action fails and the status stays at the first state.
        if (after)
            g.scm.afterAction = {Fake::Status(*after)};
        else
            g.scm.actionSucceeds = false;
    };
}

std::vector<std::string> Messages(std::initializer_list<int> ids) {
    std::vector<std::string> texts;
    for (int id : ids)
        texts.emplace_back(resources::LoadMessage(id));
    return texts;
}

TEST_F(GeneralSettingsTest, StartStopCaptionForEachState) {
    // Only a stopped gateway offers "Start". An undetermined one offers "Stop", which is why the
    // table below presses "Stop" when the service is not installed.
    EXPECT_EQ(StartStopCaption(service::GatewayStopped), "Start");
    EXPECT_EQ(StartStopCaption(service::GatewayRunning), "Stop");
    EXPECT_EQ(StartStopCaption(service::GatewayPaused), "Stop");
    EXPECT_EQ(StartStopCaption(service::GatewayUndetermined), "Stop");
}

TEST_F(GeneralSettingsTest, ButtonsGiveTheNextCaptionAndReportTheOutcome) {
    using namespace platform;
    const GatewaySetup notInstalled = [](Gateway& g) {
        g.scopedNt.emplace(g.ntInfo);
        g.scm.installed = false; // the state cannot be told
    };
    // No NT information is set here, so the start goes through the launcher, and the gateway
    // counts as running once its marker is held. Capturing g by reference works because the
    // Gateway outlives the press.
    const GatewaySetup stoppedStartWorks = [](Gateway& g) {
        g.launcher.onStart = [&g] { g.markers.gatewayHolds = true; };
    };
    const GatewaySetup stoppedStartFails = [](Gateway& g) { g.launcher.succeeds = false; };
    // Message 113 reports a start and 112 a failed one, 115 a stop and 114 a failed one. Restart
    // stops first and reports that step only if it fails. With Nt(SERVICE_RUNNING,
    // SERVICE_STOPPED) the stop works silently, the start then leaves the service stopped, and 112
    // is the single message.
    const struct {
        const char* what;
        const char* press; // the caption pressed, or nullptr for Restart
        GatewaySetup setup;
        // After a restart the caption follows the outcome of the start: an undetermined gateway
        // gives "Start" there, but "Stop" after a failed stop.
        const char* next;
        std::vector<std::string> messages;
    } cases[] = {
        {"start works", "Start", Nt(SERVICE_STOPPED, SERVICE_RUNNING), "Stop", Messages({113})},
        {"start fails", "Start", Nt(SERVICE_STOPPED, std::nullopt), "Start", Messages({112})},
        {"start never gets there", "Start", Nt(SERVICE_STOPPED, SERVICE_STOPPED), "Start", Messages({112})},
        {"stop works", "Stop", Nt(SERVICE_RUNNING, SERVICE_STOPPED), "Start", Messages({115})},
        {"stop fails", "Stop", Nt(SERVICE_RUNNING, std::nullopt), "Stop", Messages({114})},
        {"stop from paused", "Stop", Nt(SERVICE_PAUSED, SERVICE_STOPPED), "Start", Messages({115})},
        {"stop when undetermined", "Stop", notInstalled, "Stop", Messages({114})},
        {"only \"Start\" starts", "start", Nt(SERVICE_RUNNING, SERVICE_STOPPED), "Start", Messages({115})},
        {"restart from stopped", nullptr, stoppedStartWorks, "Stop", Messages({113})},
        {"restart, start fails", nullptr, stoppedStartFails, "Start", Messages({112})},
        {"restart, start never gets there", nullptr, Nt(SERVICE_RUNNING, SERVICE_STOPPED), "Start", Messages({112})},
        // Neither request goes through, but the gateway runs: that counts as started.
        {"restart, running, requests fail", nullptr, Nt(SERVICE_RUNNING, std::nullopt), "Stop", Messages({114, 113})},
        {"restart when undetermined", nullptr, notInstalled, "Start", Messages({114, 112})},
    };
    for (const auto& c : cases) {
        // A new set of doubles for each case, so no status or marker carries over; m_presenter
        // belongs to the fixture and has to be cleared by hand.
        Gateway gateway;
        c.setup(gateway);
        m_presenter.messages.clear();
        std::string next = c.press ? PressStartStop(c.press) : PressRestart();
        EXPECT_EQ(next, c.next) << c.what;
        EXPECT_EQ(m_presenter.Texts(), c.messages) << c.what;
        // Failures are shown with the information icon too.
        for (const auto& shown : m_presenter.messages)
            EXPECT_EQ(shown.icon, Icon::Information) << c.what;
    }
}

} // namespace
} // namespace admin_test
