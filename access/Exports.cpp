// The exports of NorvoHlp. Each function is named as its export without the decoration
// ("_StopService@0" is StopService); the generated module-definition file (Windows) or linker map
// (Linux) gives it its exported name. Each forwards to the library's core, where the exports that
// write the store hold it for the length of the call (RunWritingExport).

#include "access/AddressApi.h"
#include "access/KeywordConfig.h"
#include "access/LocalUsers.h"
#include "access/MailMappings.h"
#include "access/RecordConfig.h"
#include "access/ServiceExports.h"
#include "platform/ExportAbi.h"
#include "service/ConsoleEntryPoints.h"

using hlp::GatewayConfigRecord;
using hlp::InstallerVariableBlock;
using service::DWORD;

NORVO_EXPORT int NORVO_STDCALL GetConfig(GatewayConfigRecord* record, const char* groupName) {
    return hlp::GetConfig(record, groupName);
}
NORVO_EXPORT int NORVO_STDCALL SetConfig(const GatewayConfigRecord* record, const char* valueName) {
    return hlp::SetConfig(record, valueName);
}

NORVO_EXPORT int NORVO_STDCALL WiseGetConfig(InstallerVariableBlock* block) {
    return hlp::WiseGetConfig(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseSetConfig(InstallerVariableBlock* block) {
    return hlp::WiseSetConfig(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseGetAddress(InstallerVariableBlock* block) {
    return hlp::WiseGetAddress(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseSetAddress(InstallerVariableBlock* block) {
    return hlp::WiseSetAddress(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseAddAddress(InstallerVariableBlock* block) {
    return hlp::WiseAddAddress(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseDeleteAddress(InstallerVariableBlock* block) {
    return hlp::WiseDeleteAddress(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseGetMappings(InstallerVariableBlock* block) {
    return hlp::WiseGetMappings(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseSetMappings(InstallerVariableBlock* block) {
    return hlp::WiseSetMappings(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseAddMapping(InstallerVariableBlock* block) {
    return hlp::WiseAddMapping(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseDeleteMapping(InstallerVariableBlock* block) {
    return hlp::WiseDeleteMapping(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseGetLocalUserList(InstallerVariableBlock* block) {
    return hlp::WiseGetLocalUserList(block);
}
NORVO_EXPORT int NORVO_STDCALL WiseAddLocalUser(InstallerVariableBlock* block) {
    return hlp::WiseAddLocalUser(block);
}

NORVO_EXPORT int NORVO_STDCALL WiseGetCPU(InstallerVariableBlock* block) {
    return hlp::WiseGetCPU(block);
}
NORVO_EXPORT int NORVO_STDCALL RestartService() {
    return hlp::RestartService();
}
NORVO_EXPORT int NORVO_STDCALL WiseRestartService(InstallerVariableBlock* block) {
    return hlp::WiseRestartService(block);
}
// _StopService@0
NORVO_EXPORT int NORVO_STDCALL StopService() {
    return hlp::StopService();
}
// _WiseStopService@4
NORVO_EXPORT int NORVO_STDCALL WiseStopService(InstallerVariableBlock* block) {
    return hlp::WiseStopService(block);
}

// The console entry points, as in the applet library, except that configuring shows nothing.
// _ISMChangeServiceState@16
NORVO_EXPORT DWORD NORVO_STDCALL ISMChangeServiceState(int requestedState, int* currentState, DWORD reserved,
                                             const char16_t* serverNames) {
    return service::ChangeServiceState(requestedState, currentState, reserved, serverNames);
}
// _ISMConfigureServers@12
NORVO_EXPORT DWORD NORVO_STDCALL ISMConfigureServers(void*, DWORD, const char16_t*) {
    return 0;
}
// _ISMDiscoverServers@12
NORVO_EXPORT DWORD NORVO_STDCALL ISMDiscoverServers(void* record, const DWORD* bufferSize, DWORD* serverCount) {
    return service::DiscoverServers(record, bufferSize, serverCount);
}
// _ISMQueryServerInfo@8
NORVO_EXPORT DWORD NORVO_STDCALL ISMQueryServerInfo(const char16_t* serverName, void* record) {
    return service::QueryServerInfo(serverName, record);
}
// _ISMQueryServiceInfo@4
NORVO_EXPORT DWORD NORVO_STDCALL ISMQueryServiceInfo(void* record) {
    return service::QueryServiceInfo(record);
}
