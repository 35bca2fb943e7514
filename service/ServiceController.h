#pragma once
// The service controller: whether the gateway runs, and starting, stopping, pausing and
// continuing it with a bounded wait for the change to take effect.
//
// On Windows NT the gateway is the service "Norvo Gateway Server" of the service control manager.
// On every other platform (this one) it is an ordinary process started by "Zelta.exe service"
// that holds the running marker while it runs and is stopped through its control channel.
// All waits go through the current clock; nothing here shows a message.

#include <cstdint>
#include <string_view>

namespace service {

enum GatewayState : int {
    GatewayStopped = 0,
    GatewayRunning = 1,
    GatewayPaused = 2,      // Windows NT only
    GatewayUndetermined = 3 // pending, or the state cannot be queried
};

enum GatewayRequest : int {
    RequestStop = 0,
    RequestStart = 1, // start, or continue when paused
    RequestPause = 2  // Windows NT only
};

inline constexpr std::string_view kServiceName = "Norvo Gateway Server";
inline constexpr std::string_view kStartCommand = "Zelta.exe service";

// The non-NT waits: polls 100 ms apart, at most 150 of them, and a further wait after an
// acknowledged stop.
constexpr std::uint32_t kPollIntervalMs = 100;
constexpr int kMaxPolls = 150;
constexpr std::uint32_t kAfterStopWaitMs = 4500;

// The NT wait: each sleep is a tenth of the service's wait hint, between one and ten seconds, and
// a check point that does not advance for one wait hint (at most kMaxStallMs) ends the wait.
constexpr std::uint32_t kMinWaitStepMs = 1000;
constexpr std::uint32_t kMaxWaitStepMs = 10000;
constexpr std::uint32_t kMaxStallMs = 30000;

GatewayState QueryGatewayState();

/// Carries out `request` and waits for it to take effect; returns the state afterwards. Any value
/// other than the three requests changes nothing.
GatewayState ChangeGatewayState(GatewayRequest request);

/// "stopped", "running", "paused" or "undetermined" (any other value).
std::string_view GatewayStateName(GatewayState state);

} // namespace service
