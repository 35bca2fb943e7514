// The service controller on a platform that is not Windows NT: running marker, start command,
// control channel, and the 100 ms polling, all with doubles and a clock that only counts.

#include "service/ServiceController.h"

#include "platform/Registry.h"
#include "platform/SystemInfo.h"
#include "service/ControlChannel.h"
#include "service/PlatformTest.h"
#include "tests/service/ControlPeer.h"
#include "tests/service/Fakes.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service_test;

class NonNtControllerTest : public ::testing::Test {
protected:
    /// The gateway lets go of its marker after `sleeps` more sleeps of the clock.
    void ReleaseMarkerAfter(int sleeps) {
        m_clock.onSleep = [this, left = sleeps]() mutable {
            if (--left == 0)
                m_markers.gatewayHolds = false;
        };
    }
    /// The gateway takes its marker after `sleeps` sleeps once it has been started.
    void HoldMarkerAfterStart(int sleeps) {
        m_launcher.onStart = [this, sleeps] {
            m_clock.onSleep = [this, left = sleeps]() mutable {
                if (--left == 0)
                    m_markers.gatewayHolds = true;
            };
        };
    }
    std::vector<std::uint32_t> Polls(int n, std::vector<std::uint32_t> then = {}) {
        std::vector<std::uint32_t> sleeps(static_cast<std::size_t>(n), kPollIntervalMs);
        sleeps.insert(sleeps.end(), then.begin(), then.end());
        return sleeps;
    }

    FakeSystemInfo m_system{platform::kPlatformIdLinux};
    FakeClock m_clock;
    FakeMarkerSpace m_markers;
    FakeLauncher m_launcher;
    platform::ScopedSystemInfo m_scopedSystem{m_system};
    platform::ScopedClock m_scopedClock{m_clock};
    platform::ScopedMarkerSpace m_scopedMarkers{m_markers};
    platform::ScopedProcessLauncher m_scopedLauncher{m_launcher};
    ScopedEnv m_marker{"NORVO_MARKER", std::nullopt};
};

// IsWindows95 is true for every platform identifier but NT's, this system's included.
TEST(PlatformTest, IsWindows95ForEveryPlatformButNt) {
    EXPECT_TRUE(IsWindows95()); // this system
    const struct {
        platform::DWORD id;
        bool windows95;
    } cases[] = {{platform::VER_PLATFORM_WIN32s, true},
                 {platform::VER_PLATFORM_WIN32_WINDOWS, true},
                 {platform::VER_PLATFORM_WIN32_NT, false},
                 {platform::kPlatformIdLinux, true},
                 {3, true}};
    for (const auto& c : cases) {
        FakeSystemInfo system(c.id);
        platform::ScopedSystemInfo scoped(system);
        EXPECT_EQ(IsWindows95(), c.windows95) << "platform id " << c.id;
    }
}

TEST_F(NonNtControllerTest, QueryTellsRunningByTheMarkerAlreadyExisting) {
    EXPECT_EQ(QueryGatewayState(), GatewayStopped);
    m_markers.gatewayHolds = true;
    EXPECT_EQ(QueryGatewayState(), GatewayRunning);
    m_markers.fails = true; // the marker cannot be made at all
    EXPECT_EQ(QueryGatewayState(), GatewayStopped);
    EXPECT_EQ(m_markers.probedNames, std::vector<std::string>(3, "NorvoGatewayRunningMap"));
}

TEST_F(NonNtControllerTest, MarkerNameFollowsNorvoMarker) {
    ScopedEnv marker("NORVO_MARKER", "Isolated-1");
    QueryGatewayState();
    EXPECT_EQ(m_markers.probedNames, std::vector<std::string>{"Isolated-1"});
}

TEST_F(NonNtControllerTest, StartRunsTheStartCommandAndPollsUntilRunning) {
    HoldMarkerAfterStart(3);
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayRunning);
    EXPECT_EQ(m_launcher.commands, std::vector<std::string>{"Zelta.exe service"});
    // The gateway is told the store this process works on.
    EXPECT_EQ(m_launcher.environments,
              std::vector<std::vector<std::string>>{{"NORVO_REGISTRY=" + platform::CurrentRegistryPath()}});
    EXPECT_EQ(m_clock.sleeps, Polls(3));
}

TEST_F(NonNtControllerTest, StartGivesUpAfter150Polls) {
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayStopped);
    EXPECT_EQ(m_clock.sleeps, Polls(150));
}

TEST_F(NonNtControllerTest, FailedLaunchWaitsForNothing) {
    m_launcher.succeeds = false;
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayStopped);
    EXPECT_EQ(m_launcher.commands.size(), 1u);
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(NonNtControllerTest, StartWhileRunningDoesNothing) {
    m_markers.gatewayHolds = true;
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayRunning);
    EXPECT_TRUE(m_launcher.commands.empty());
    EXPECT_TRUE(m_clock.sleeps.empty());
}

// Pause, and any value that is no request, change nothing and report the state as it is.
TEST_F(NonNtControllerTest, PauseAndUnknownRequestsChangeNothing) {
    ControlPeer peer(ControlPeer::Reply("Stopping"));
    for (bool running : {false, true}) {
        m_markers.gatewayHolds = running;
        for (int request : {int{RequestPause}, 3, -1}) {
            EXPECT_EQ(ChangeGatewayState(static_cast<GatewayRequest>(request)),
                      running ? GatewayRunning : GatewayStopped)
                << "request " << request;
        }
    }
    EXPECT_TRUE(m_launcher.commands.empty());
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_TRUE(m_clock.sleeps.empty());
}

// The stop reply counts when it is "Stopping" in any letter case and nothing else.
TEST_F(NonNtControllerTest, StopReplyIsStoppingInAnyCase) {
    // A zero byte ends the reply's text: a gateway that sends the word with its terminator
    // (and whatever follows it) is stopping too.
    for (std::string reply : std::vector<std::string>{"Stopping", "STOPPING", "sToPpInG", std::string("Stopping\0", 9),
                                                      std::string("STOPPING\0junk", 13)}) {
        ControlPeer peer(ControlPeer::Reply(reply));
        m_markers.gatewayHolds = true;
        m_clock.sleeps.clear();
        ReleaseMarkerAfter(2);
        EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayStopped) << reply;
        EXPECT_EQ(peer.Requests(1), std::vector<std::string>{"STOP"});
        EXPECT_EQ(m_clock.sleeps, Polls(2, {kAfterStopWaitMs})) << reply;
    }
}

TEST_F(NonNtControllerTest, AnyOtherStopReplyWaitsForNothing) {
    for (std::string reply : std::vector<std::string>{"Stopping now", "Stopping\n", "Stopping\r\n", "Stop", "",
                                                      std::string("\0Stopping", 9)}) {
        ControlPeer peer(ControlPeer::Reply(reply));
        m_markers.gatewayHolds = true;
        EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayRunning);
        EXPECT_EQ(peer.Requests(1).size(), 1u);
        EXPECT_TRUE(m_clock.sleeps.empty()) << '"' << reply << '"';
    }
}

TEST_F(NonNtControllerTest, StopPollsAtMost150TimesThenWaitsTheFurther4500Ms) {
    ControlPeer peer(ControlPeer::Reply("Stopping"));
    m_markers.gatewayHolds = true; // and it never lets go
    EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayRunning);
    EXPECT_EQ(m_clock.sleeps, Polls(150, {kAfterStopWaitMs}));
}

TEST_F(NonNtControllerTest, StopOfAStoppedGatewaySendsNothing) {
    ControlPeer peer(ControlPeer::Reply("Stopping"));
    EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayStopped);
    EXPECT_TRUE(peer.Requests().empty());
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(NonNtControllerTest, StopWithoutAnAnsweringGatewayWaitsForNothing) {
    m_markers.gatewayHolds = true;
    {
        ScopedEnv port("NORVO_CONTROL_PORT", "1"); // nothing listens there
        EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayRunning);
    }
    {
        std::uint32_t previous = SetControlTimeout(200);
        ControlPeer peer(ControlPeer::NeverAnswer());
        EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayRunning);
        SetControlTimeout(previous);
    }
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST(GatewayStateNameTest, NamesTheFourStates) {
    EXPECT_EQ(GatewayStateName(GatewayStopped), "stopped");
    EXPECT_EQ(GatewayStateName(GatewayRunning), "running");
    EXPECT_EQ(GatewayStateName(GatewayPaused), "paused");
    EXPECT_EQ(GatewayStateName(GatewayUndetermined), "undetermined");
    EXPECT_EQ(GatewayStateName(static_cast<GatewayState>(9)), "undetermined");
}

} // namespace
