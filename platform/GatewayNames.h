#pragma once
// The fixed names by which the system finds the gateway program on this platform, and the three
// environment variables that override them so that isolated installations (tests, demos) run side
// by side: NORVO_CONTROL_PORT, NORVO_MARKER and NORVO_GATEWAY. Nothing else overrides them.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

/// The gateway program, as the start command names it.
inline constexpr std::string_view kGatewayProgram = "Zelta.exe";
/// The running marker the gateway holds while it runs.
inline constexpr std::string_view kRunningMarkerName = "NorvoGatewayRunningMap";
/// The control channel's TCP port on the loopback address.
constexpr std::uint16_t kControlPort = 38121;

/// `$NORVO_MARKER` when set and not empty, else kRunningMarkerName.
std::string RunningMarkerName();
/// `$NORVO_CONTROL_PORT` when set and not empty, else kControlPort. A set value that is not a
/// port number from 1 to 65535 gives 0, which no exchange can use: an isolated installation must
/// never fall back to the real gateway's port.
std::uint16_t ControlPort();
/// `$NORVO_GATEWAY` (the gateway program's path), or empty when not set.
std::string GatewayProgramOverride();

} // namespace platform
