#include "service/ServiceController.h"

#include "platform/Clock.h"
#include "platform/GatewayNames.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/RunningMarker.h"
#include "platform/ServiceManager.h"
#include "platform/Text.h"
#include "service/ControlChannel.h"
#include "service/PlatformTest.h"

#include <algorithm>
#include <memory>
#include <string>

namespace service {
namespace {

using namespace platform;

// --- The non-NT platforms: running marker, start command, control channel ---

GatewayState QueryByMarker() {
    std::unique_ptr<HeldMarker> probe;
    MarkerStatus status = CurrentMarkerSpace().Create(RunningMarkerName(), &probe);
    // A marker we created ourselves is released here, as `probe` goes: the probe leaves nothing.
    return status == MarkerStatus::AlreadyExists ? GatewayRunning : GatewayStopped;
}

/// Queries until `done` holds, sleeping 100 ms between queries, at most 150 sleeps.
template <class Done> void PollMarker(Done done) {
    Clock& clock = CurrentClock();
    for (int sleeps = 0; !done(QueryByMarker()) && sleeps < kMaxPolls; ++sleeps)
        clock.Sleep(kPollIntervalMs);
}

void StartByCommand() {
    if (QueryByMarker() == GatewayRunning)
        return;
    // The gateway reads the settings store this process works on, also one named by --registry.
    if (!CurrentProcessLauncher().StartDetached(kStartCommand, {"NORVO_REGISTRY=" + CurrentRegistryPath()}))
        return;
    PollMarker([](GatewayState state) { return state == GatewayRunning; });
}

void StopByControlChannel() {
    if (QueryByMarker() != GatewayRunning)
        return;
    // This platform's sockets need no start-up or shut-down of a socket layer.
    std::string reply;
    if (!SendControlRequest(kStopRequest, true, &reply) || !EqualsNoCase(reply, kStoppingReply))
        return;
    PollMarker([](GatewayState state) { return state == GatewayStopped; });
    CurrentClock().Sleep(kAfterStopWaitMs);
}

// --- Windows NT: the service control manager ---

GatewayState MapServiceState(DWORD state) {
    switch (state) {
    case SERVICE_STOPPED:
        return GatewayStopped;
    case SERVICE_RUNNING:
        return GatewayRunning;
    case SERVICE_PAUSED:
        return GatewayPaused;
    default:
        return GatewayUndetermined;
    }
}

GatewayState QueryByManager() {
    ServiceManager& scm = CurrentServiceManager();
    ServiceHandle manager(scm, scm.OpenSCManager(GENERIC_EXECUTE));
    if (!manager)
        return GatewayUndetermined;
    ServiceHandle service(scm, scm.OpenService(manager.Get(), kServiceName, SERVICE_QUERY_STATUS));
    if (!service)
        return GatewayUndetermined;
    ServiceStatus status;
    if (!scm.QueryServiceStatus(service.Get(), &status))
        return GatewayUndetermined;
    return MapServiceState(status.currentState);
}

/// Waits while the service advances towards `target`. Each sleep is a tenth of the wait hint
/// (between one and ten seconds); the wait ends when the query fails, the target is reached, or
/// the check point has not advanced for one wait hint (capped, so that a service reporting a
/// huge hint cannot hold the caller).
void WaitForServiceState(ServiceManager& scm, SC_HANDLE service, ServiceStatus status, DWORD target) {
    Clock& clock = CurrentClock();
    DWORD checkPoint = status.checkPoint;
    std::uint32_t stalledMs = 0;
    while (status.currentState != target) {
        std::uint32_t step = std::clamp<std::uint32_t>(status.waitHint / 10, kMinWaitStepMs, kMaxWaitStepMs);
        clock.Sleep(step);
        if (!scm.QueryServiceStatus(service, &status))
            return;
        if (status.currentState == target)
            return;
        if (status.checkPoint > checkPoint) {
            checkPoint = status.checkPoint;
            stalledMs = 0;
            continue;
        }
        stalledMs += step;
        if (stalledMs >= std::min(status.waitHint, kMaxStallMs))
            return;
    }
}

/// Carries out the request; every handle is closed when this returns.
void ChangeByManager(GatewayRequest request) {
    ServiceManager& scm = CurrentServiceManager();
    ServiceHandle manager(scm, scm.OpenSCManager(GENERIC_EXECUTE));
    if (!manager)
        return;

    DWORD access = 0;
    DWORD control = 0; // 0: start the service
    DWORD target = 0;
    switch (request) {
    case RequestStart:
        target = SERVICE_RUNNING;
        if (QueryGatewayState() == GatewayPaused) {
            access = SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS;
            control = SERVICE_CONTROL_CONTINUE;
        } else {
            access = SERVICE_START | SERVICE_QUERY_STATUS;
        }
        break;
    case RequestStop:
        access = SERVICE_STOP | SERVICE_QUERY_STATUS;
        control = SERVICE_CONTROL_STOP;
        target = SERVICE_STOPPED;
        break;
    case RequestPause:
        access = SERVICE_PAUSE_CONTINUE | SERVICE_QUERY_STATUS;
        control = SERVICE_CONTROL_PAUSE;
        target = SERVICE_PAUSED;
        break;
    default:
        return;
    }

    ServiceHandle service(scm, scm.OpenService(manager.Get(), kServiceName, access));
    if (!service)
        return;
    ServiceStatus status;
    bool done =
        control == 0 ? scm.StartService(service.Get(), {}) : scm.ControlService(service.Get(), control, &status);
    if (!done)
        return;
    if (!scm.QueryServiceStatus(service.Get(), &status))
        return;
    WaitForServiceState(scm, service.Get(), status, target);
}

} // namespace

GatewayState QueryGatewayState() {
    return IsWindows95() ? QueryByMarker() : QueryByManager();
}

GatewayState ChangeGatewayState(GatewayRequest request) {
    if (IsWindows95()) {
        if (request == RequestStart)
            StartByCommand();
        else if (request == RequestStop)
            StopByControlChannel();
    } else {
        ChangeByManager(request);
    }
    return QueryGatewayState();
}

std::string_view GatewayStateName(GatewayState state) {
    switch (state) {
    case GatewayStopped:
        return "stopped";
    case GatewayRunning:
        return "running";
    case GatewayPaused:
        return "paused";
    default:
        return "undetermined";
    }
}

} // namespace service
