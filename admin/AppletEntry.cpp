// The exported entry points of `Zelta`, and its application object. Each export is one call into
// the admin library; nothing else of the library is visible outside it.

#include "admin/CAdminApp.h"
#include "admin/RunSheet.h"
#include "admin/ZeltaExports.h"
#include "service/ConsoleEntryPoints.h"

// C linkage keeps the names unmangled, so a host can look them up by name, and default visibility
// keeps them exported in a build that hides symbols.
#define ZELTA_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

admin::CAdminApp theApp;
// Objects of one file are initialized in order, so theApp exists before InitInstance runs on it.
// The constant is there to make that call while the library loads.
const bool theAppStarted = theApp.InitInstance();

} // namespace

ZELTA_EXPORT std::int32_t CPlApplet(void* owner, unsigned message, std::intptr_t param1, std::intptr_t param2) {
    return admin::DispatchAppletMessage(owner, message, param1, param2);
}

ZELTA_EXPORT std::uint32_t ISMQueryServiceInfo(void* serviceInfo) {
    return service::QueryServiceInfo(serviceInfo);
}

ZELTA_EXPORT std::uint32_t ISMDiscoverServers(void* serverInfo, const std::uint32_t* bufferSize,
                                              std::uint32_t* serverCount) {
    return service::DiscoverServers(serverInfo, bufferSize, serverCount);
}

ZELTA_EXPORT std::uint32_t ISMQueryServerInfo(const char16_t* serverName, void* serverInfo) {
    return service::QueryServerInfo(serverName, serverInfo);
}

ZELTA_EXPORT std::uint32_t ISMChangeServiceState(int requestedState, int* currentState, std::uint32_t reserved,
                                                 const char16_t* serverNames) {
    return service::ChangeServiceState(requestedState, currentState, reserved, serverNames);
}

// Opens the applet as a double click on its icon would. The server name and the number beside it
// are ignored, and the applet's answer is dropped for a fixed 0.
ZELTA_EXPORT std::uint32_t ISMConfigureServers(void* owner, std::uint32_t, const char16_t*) {
    CPlApplet(owner, zelta::CPL_DBLCLK, 0, 0);
    return 0;
}

ZELTA_EXPORT void ZeltaSetScreenshotDirectory(const char* directory) {
    // Null is passed on as an empty text.
    admin::SetScreenshotDirectory(directory ? directory : "");
}
