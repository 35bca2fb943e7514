#pragma once
// Whether the window toolkit would find a display. The toolkit ends the process when the display
// it is given does not answer, so hosts ask here first and fall back to drawing off screen.

#include <string>

namespace platform {

enum class DisplayState {
    None,        ///< no display is named, or the toolkit is told to draw off screen
    Unreachable, ///< a display is named but does not answer
    Available,   ///< a named display answers (or the toolkit is given a platform we cannot check)
};

/// Probes the display named by QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY: a connection to its
/// socket, with a wait of at most two seconds. `name` gets the display's name for messages.
DisplayState ProbeDisplay(std::string* name = nullptr);

} // namespace platform
