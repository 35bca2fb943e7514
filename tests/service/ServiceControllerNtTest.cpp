// The service controller's Windows NT algorithms against a scripted service control manager:
// access masks, targets, the check-point wait, and every handle closed on every path.

#include "platform/SystemInfo.h"
#include "service/ServiceController.h"
#include "tests/service/Fakes.h"

#include <gtest/gtest.h>

namespace {

using namespace service;
using namespace service_test;
using namespace platform;
using Scm = FakeServiceManager;

class NtControllerTest : public ::testing::Test {
protected:
    void TearDown() override {
        EXPECT_TRUE(m_scm.open.empty()) << m_scm.open.size() << " handle(s) left open";
        EXPECT_EQ(m_scm.misuse, 0) << "calls on handles not open";
        for (DWORD access : m_scm.managerAccess)
            EXPECT_EQ(access, GENERIC_EXECUTE);
        for (const std::string& name : m_scm.serviceNames)
            EXPECT_EQ(name, "Norvo Gateway Server");
    }

    FakeSystemInfo m_system{VER_PLATFORM_WIN32_NT};
    FakeClock m_clock;
    Scm m_scm{m_clock};
    ScopedSystemInfo m_scopedSystem{m_system};
    ScopedClock m_scopedClock{m_clock};
    ScopedServiceManager m_scopedScm{m_scm};
};

TEST_F(NtControllerTest, QueryMapsTheServiceState) {
    const struct {
        DWORD serviceState;
        GatewayState expected;
    } cases[] = {{SERVICE_STOPPED, GatewayStopped},
                 {SERVICE_RUNNING, GatewayRunning},
                 {SERVICE_PAUSED, GatewayPaused},
                 {SERVICE_START_PENDING, GatewayUndetermined},
                 {SERVICE_STOP_PENDING, GatewayUndetermined},
                 {SERVICE_CONTINUE_PENDING, GatewayUndetermined},
                 {SERVICE_PAUSE_PENDING, GatewayUndetermined},
                 {0, GatewayUndetermined},
                 {99, GatewayUndetermined}};
    for (const auto& c : cases) {
        m_scm.status = Scm::Status(c.serviceState);
        EXPECT_EQ(QueryGatewayState(), c.expected) << "service state " << c.serviceState;
    }
    EXPECT_EQ(m_scm.serviceAccess, std::vector<DWORD>(std::size(cases), SERVICE_QUERY_STATUS));
}

TEST_F(NtControllerTest, QueryIsUndeterminedWhenAnyStepFails) {
    m_scm.queriesFail = true;
    EXPECT_EQ(QueryGatewayState(), GatewayUndetermined);
    m_scm.installed = false;
    EXPECT_EQ(QueryGatewayState(), GatewayUndetermined);
    m_scm.managerOpens = false;
    EXPECT_EQ(QueryGatewayState(), GatewayUndetermined);
}

// Each request opens the service with its access mask, carries out its action and waits for its
// target state. (The 0x4 opens are the state queries before and after.)
TEST_F(NtControllerTest, RequestsUseTheirAccessActionAndTarget) {
    const struct {
        const char* name;
        DWORD before;
        GatewayRequest request;
        std::vector<DWORD> serviceAccess;
        const char* action;
        DWORD target;
        GatewayState result;
    } cases[] = {
        {"start", SERVICE_STOPPED, RequestStart, {0x4, 0x14, 0x4}, "start", SERVICE_RUNNING, GatewayRunning},
        {"continue", SERVICE_PAUSED, RequestStart, {0x4, 0x44, 0x4}, "control 3", SERVICE_RUNNING, GatewayRunning},
        {"stop", SERVICE_RUNNING, RequestStop, {0x24, 0x4}, "control 1", SERVICE_STOPPED, GatewayStopped},
        {"stop paused", SERVICE_PAUSED, RequestStop, {0x24, 0x4}, "control 1", SERVICE_STOPPED, GatewayStopped},
        {"pause", SERVICE_RUNNING, RequestPause, {0x44, 0x4}, "control 2", SERVICE_PAUSED, GatewayPaused},
    };
    for (const auto& c : cases) {
        FakeClock clock;
        Scm scm(clock);
        ScopedClock scopedClock(clock);
        ScopedServiceManager scopedScm(scm);
        scm.status = Scm::Status(c.before);
        // Pending with an advancing check point, then there.
        scm.afterAction = {Scm::Status(SERVICE_START_PENDING, 1, 2000), Scm::Status(SERVICE_START_PENDING, 2, 2000),
                           Scm::Status(c.target)};
        EXPECT_EQ(ChangeGatewayState(c.request), c.result) << c.name;
        EXPECT_EQ(scm.serviceAccess, c.serviceAccess) << c.name;
        EXPECT_EQ(scm.actions, std::vector<std::string>{c.action}) << c.name;
        EXPECT_EQ(clock.sleeps, (std::vector<std::uint32_t>{1000, 1000})) << c.name;
        EXPECT_TRUE(scm.open.empty()) << c.name;
        EXPECT_EQ(scm.misuse, 0) << c.name;
    }
}

TEST_F(NtControllerTest, StartWhilePausedContinuesInsteadOfStarting) {
    m_scm.status = Scm::Status(SERVICE_PAUSED);
    m_scm.afterAction = {Scm::Status(SERVICE_RUNNING)};
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayRunning);
    EXPECT_EQ(m_scm.actions, std::vector<std::string>{"control 3"});
    EXPECT_TRUE(m_clock.sleeps.empty()); // already there: no wait
}

TEST_F(NtControllerTest, UnknownRequestChangesNothing) {
    m_scm.status = Scm::Status(SERVICE_RUNNING);
    EXPECT_EQ(ChangeGatewayState(static_cast<GatewayRequest>(7)), GatewayRunning);
    EXPECT_TRUE(m_scm.actions.empty());
    EXPECT_EQ(m_scm.serviceAccess, std::vector<DWORD>{SERVICE_QUERY_STATUS}); // the final query only
}

TEST_F(NtControllerTest, ServiceNotInstalledIsUndeterminedAndUnchanged) {
    m_scm.installed = false;
    for (GatewayRequest request : {RequestStart, RequestStop, RequestPause})
        EXPECT_EQ(ChangeGatewayState(request), GatewayUndetermined);
    EXPECT_TRUE(m_scm.actions.empty());
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(NtControllerTest, UnreachableManagerIsUndetermined) {
    m_scm.managerOpens = false;
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayUndetermined);
    EXPECT_TRUE(m_scm.serviceNames.empty());
}

TEST_F(NtControllerTest, RefusedActionWaitsForNothing) {
    m_scm.status = Scm::Status(SERVICE_RUNNING);
    m_scm.actionSucceeds = false;
    EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayRunning);
    EXPECT_TRUE(m_clock.sleeps.empty());
}

TEST_F(NtControllerTest, FailedQueryAfterTheActionEndsIt) {
    m_scm.status = Scm::Status(SERVICE_STOPPED);
    m_scm.failQueriesAfterAction = true;
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayUndetermined);
    EXPECT_TRUE(m_clock.sleeps.empty());
}

// A check point that stays at 0 while start-pending: the wait ends after one wait hint.
TEST_F(NtControllerTest, StuckCheckPointEndsAfterOneWaitHint) {
    const struct {
        DWORD waitHint;
        std::vector<std::uint32_t> sleeps;
    } cases[] = {
        {0, {1000}},                                   // one wait, of the shortest step
        {3000, {1000, 1000, 1000}},                    // a tenth of the hint is below a second
        {50000, {5000, 5000, 5000, 5000, 5000, 5000}}, // stalled for the cap of 30 s
    };
    for (const auto& c : cases) {
        FakeClock clock;
        Scm scm(clock);
        ScopedClock scopedClock(clock);
        ScopedServiceManager scopedScm(scm);
        scm.afterAction = {Scm::Status(SERVICE_START_PENDING, 0, c.waitHint)};
        EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayUndetermined) << c.waitHint;
        EXPECT_EQ(clock.sleeps, c.sleeps) << c.waitHint;
        EXPECT_TRUE(scm.open.empty());
    }
}

// A service reporting a huge wait hint cannot hold the caller: each sleep is at most ten seconds,
// and a check point that does not move ends the wait after kMaxStallMs.
TEST_F(NtControllerTest, HugeWaitHintIsCapped) {
    m_scm.afterAction = {Scm::Status(SERVICE_START_PENDING, 0, 0xFFFFFFFF)};
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayUndetermined);
    EXPECT_EQ(m_clock.sleeps, (std::vector<std::uint32_t>{10000, 10000, 10000}));
    EXPECT_EQ(m_clock.Total(), kMaxStallMs);
}

// As long as the check point advances, the wait goes on; a stall restarts the count.
TEST_F(NtControllerTest, AdvancingCheckPointKeepsWaiting) {
    std::vector<ServiceStatus> script;
    for (DWORD cp = 1; cp <= 40; ++cp)
        script.push_back(Scm::Status(SERVICE_STOP_PENDING, cp, 1000));
    script.push_back(Scm::Status(SERVICE_STOPPED));
    m_scm.status = Scm::Status(SERVICE_RUNNING);
    m_scm.afterAction = script;
    EXPECT_EQ(ChangeGatewayState(RequestStop), GatewayStopped);
    EXPECT_EQ(m_clock.sleeps.size(), 40u);
}

TEST_F(NtControllerTest, ServiceThatEndsElsewhereStopsTheWait) {
    // Start pending, then the service gives up and is stopped: no check point, no hint.
    m_scm.afterAction = {Scm::Status(SERVICE_START_PENDING, 1, 2000), Scm::Status(SERVICE_STOPPED)};
    EXPECT_EQ(ChangeGatewayState(RequestStart), GatewayStopped);
    EXPECT_EQ(m_clock.sleeps, std::vector<std::uint32_t>{1000});
}

} // namespace
