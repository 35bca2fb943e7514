// `norvo service state|start|stop|pause|restart`: the service controller from the command line.
// Prints the resulting state as its number and name; exits 0 when the request reached its target.

#include "hosts/Command.h"
#include "resources/Strings.h"
#include "service/ServiceController.h"

#include <cstdio>
#include <string>

namespace hosts {
namespace {

using namespace service;

void PrintState(GatewayState state) {
    std::string_view name = GatewayStateName(state);
    std::printf("%d %.*s\n", static_cast<int>(state), static_cast<int>(name.size()), name.data());
    std::fflush(stdout);
}

/// Prints the state, and the product's message when the request missed its target.
int Report(GatewayState state, GatewayState target, int failureMessage) {
    PrintState(state);
    if (state == target)
        return 0;
    return Failure(OneLine(resources::LoadMessage(failureMessage)));
}

} // namespace

int RunServiceCommand(const Args& args) {
    if (args.size() != 1)
        return UsageError("usage: norvo service state|start|stop|pause|restart");
    const std::string& verb = args[0];
    if (verb == "state") {
        PrintState(QueryGatewayState());
        return 0;
    }
    if (verb == "start") {
        WarnBeforeStart();
        return Report(ChangeGatewayState(RequestStart), GatewayRunning, resources::kIdNotStarted);
    }
    if (verb == "stop")
        return Report(ChangeGatewayState(RequestStop), GatewayStopped, resources::kIdNotStopped);
    if (verb == "pause") {
        GatewayState state = ChangeGatewayState(RequestPause);
        PrintState(state);
        return state == GatewayPaused ? 0 : Failure("the gateway was not paused");
    }
    if (verb == "restart") {
        // A stop followed by a start; the start is tried whether or not the stop succeeded.
        if (ChangeGatewayState(RequestStop) != GatewayStopped)
            std::fprintf(stderr, "norvo: %s\n", OneLine(resources::LoadMessage(resources::kIdNotStopped)).c_str());
        return Report(ChangeGatewayState(RequestStart), GatewayRunning, resources::kIdNotStarted);
    }
    return UsageError("unknown service request '" + verb + "' (state, start, stop, pause or restart)");
}

} // namespace hosts
