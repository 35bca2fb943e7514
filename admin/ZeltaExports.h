#pragma once
// The exports of the applet library `Zelta` (libZelta.so), as its hosts bind them by name, and
// the Control Panel's record that CPL_NEWINQUIRE fills. No Qt: the hosts include this.
//
// The Control Panel's types map as follows: a window handle is `void*`; a message parameter
// (LPARAM) is `std::intptr_t`, wide enough for the record pointers passed in it; LONG and DWORD
// results are 32-bit. Records keep the 32-bit platform's byte layouts.

#include "platform/Display.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace zelta {

// The Control Panel's messages.
constexpr unsigned CPL_INIT = 1;
constexpr unsigned CPL_GETCOUNT = 2;
constexpr unsigned CPL_INQUIRE = 3;
constexpr unsigned CPL_SELECT = 4;
constexpr unsigned CPL_DBLCLK = 5;
constexpr unsigned CPL_STOP = 6;
constexpr unsigned CPL_EXIT = 7;
constexpr unsigned CPL_NEWINQUIRE = 8;

// The new-style applet information record (NEWCPLINFO), 244 bytes: 32-bit little-endian
// numbers and zero-terminated single-byte texts in fixed fields.
constexpr std::size_t kNewCplInfoSize = 244;
constexpr std::size_t kNewCplInfoFlags = 4;
constexpr std::size_t kNewCplInfoHelpContext = 8;
constexpr std::size_t kNewCplInfoAppletData = 12;
/// The icon: on this platform a library's icon is named by its resource number (128).
constexpr std::size_t kNewCplInfoIcon = 16;
constexpr std::size_t kNewCplInfoName = 20;
constexpr std::size_t kNewCplInfoNameChars = 32;
constexpr std::size_t kNewCplInfoInfo = 52;
constexpr std::size_t kNewCplInfoInfoChars = 64;
constexpr std::size_t kNewCplInfoHelpFile = 116;
constexpr std::size_t kNewCplInfoHelpFileChars = 128;

/// The library's file name in the directory of the `norvo` command.
inline constexpr std::string_view kLibraryFile = "libZelta.so";

using CPlAppletFunction = std::int32_t (*)(void* owner, unsigned message, std::intptr_t param1, std::intptr_t param2);
using IsmQueryServiceInfoFunction = std::uint32_t (*)(void* serviceInfo);
using IsmDiscoverServersFunction = std::uint32_t (*)(void* serverInfo, const std::uint32_t* bufferSize,
                                                     std::uint32_t* serverCount);
using IsmQueryServerInfoFunction = std::uint32_t (*)(const char16_t* serverName, void* serverInfo);
using IsmChangeServiceStateFunction = std::uint32_t (*)(int requestedState, int* currentState, std::uint32_t reserved,
                                                        const char16_t* serverNames);
using IsmConfigureServersFunction = std::uint32_t (*)(void* owner, std::uint32_t reserved, const char16_t* serverNames);
using SetScreenshotDirectoryFunction = void (*)(const char* directory);

/// Whether a window can be shown: a display is named and answers, and Qt is not told to draw off
/// screen. The library and its hosts decide alike.
inline bool DisplayAvailable() {
    return platform::ProbeDisplay() == platform::DisplayState::Available;
}

} // namespace zelta

extern "C" {
/// The Control Panel entry point: one switch over the messages, forwarded to the applet.
std::int32_t CPlApplet(void* owner, unsigned message, std::intptr_t param1, std::intptr_t param2);

// The console (Internet Service Manager) entry points; see service/ConsoleEntryPoints.h.
std::uint32_t ISMQueryServiceInfo(void* serviceInfo);
std::uint32_t ISMDiscoverServers(void* serverInfo, const std::uint32_t* bufferSize, std::uint32_t* serverCount);
std::uint32_t ISMQueryServerInfo(const char16_t* serverName, void* serverInfo);
std::uint32_t ISMChangeServiceState(int requestedState, int* currentState, std::uint32_t reserved,
                                    const char16_t* serverNames);
/// Opens the sheet exactly as a Control Panel double-click does; 0 once it has been closed.
std::uint32_t ISMConfigureServers(void* owner, std::uint32_t reserved, const char16_t* serverNames);

/// Not one of the product's entry points: the screenshot mode of `norvo control`. With a
/// directory, every later double-click builds the sheet as usual, activates each page in turn,
/// writes DIR/1-general.png ... DIR/7-resources.png (the pages that exist), and closes the sheet
/// with Cancel; every message is printed to stderr as "TITLE: TEXT" and answered with its default
/// button. Null or empty ends the mode.
void ZeltaSetScreenshotDirectory(const char* directory);
}
