// The exported entry points of Zelta.cpl, standard-call functions named by the module-definition
// file generated from ../ZeltaExportNames.h. Each is one call into the shared code.

#include "admin/CAdminApp.h"
#include "service/ConsoleEntryPoints.h"

#include <windows.h>

#include <cpl.h>
#include <cstdint>

namespace {

admin::CAdminApp theApp;
const bool theAppStarted = theApp.InitInstance();

} // namespace

extern "C" {

LONG WINAPI CPlApplet(HWND owner, UINT message, LPARAM param1, LPARAM param2) {
    // Wine's Control Panel asks the applet to start with parameters first (CPL_STARTWPARMS, even
    // with none) and double-clicks only when that is refused. The sheet takes no parameters: it
    // opens as on a double-click, and the message is answered as handled, as the switch answers
    // every message it does not list.
    if (message == CPL_STARTWPARMSA || message == CPL_STARTWPARMSW) {
        admin::DispatchAppletMessage(owner, CPL_DBLCLK, param1, 0);
        return 1;
    }
    return admin::DispatchAppletMessage(owner, message, param1, param2);
}

std::uint32_t WINAPI ISMQueryServiceInfo(void* serviceInfo) {
    return service::QueryServiceInfo(serviceInfo);
}

std::uint32_t WINAPI ISMDiscoverServers(void* serverInfo, const std::uint32_t* bufferSize, std::uint32_t* serverCount) {
    return service::DiscoverServers(serverInfo, bufferSize, serverCount);
}

std::uint32_t WINAPI ISMQueryServerInfo(const char16_t* serverName, void* serverInfo) {
    return service::QueryServerInfo(serverName, serverInfo);
}

std::uint32_t WINAPI ISMChangeServiceState(int requestedState, int* currentState, std::uint32_t reserved,
                                           const char16_t* serverNames) {
    return service::ChangeServiceState(requestedState, currentState, reserved, serverNames);
}

std::uint32_t WINAPI ISMConfigureServers(HWND owner, std::uint32_t, const char16_t*) {
    CPlApplet(owner, CPL_DBLCLK, 0, 0);
    return 0;
}

} // extern "C"
