/*
 * Works out the gateway's marker name, control port and program path from the environment, read
 * anew at every call. An unset variable and an empty one count alike, and only the port's text is
 * checked.
 */
#include "platform/GatewayNames.h"

#include <cstdlib>

namespace platform {
namespace {

std::string_view Environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

} // namespace

std::string RunningMarkerName() {
    std::string_view value = Environment("NORVO_MARKER");
    return std::string(value.empty() ? kRunningMarkerName : value);
}

std::uint16_t ControlPort() {
    std::string_view value = Environment("NORVO_CONTROL_PORT");
    if (value.empty())
        return kControlPort;
    // Five digits at most keep the sum under 100000, so it cannot overflow before the range test.
    if (value.size() > 5)
        return 0;
    std::uint32_t port = 0;
    for (char c : value) {
        if (c < '0' || c > '9')
            return 0;
        port = port * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return port <= 65535 ? static_cast<std::uint16_t>(port) : 0;
}

std::string GatewayProgramOverride() {
    return std::string(Environment("NORVO_GATEWAY"));
}

} // namespace platform
