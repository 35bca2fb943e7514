// The exports of NorvoHlp, by their exported names (decorated ones as ExportNames.h maps them).
// Each forwards to the library's core; the platform's calling convention has no second form here.

#include "access/AddressApi.h"
#include "access/KeywordConfig.h"
#include "access/LocalUsers.h"
#include "access/MailMappings.h"
#include "access/RecordConfig.h"
#include "access/ServiceExports.h"
#include "platform/Registry.h"
#include "service/ConsoleEntryPoints.h"

using hlp::GatewayConfigRecord;
using hlp::InstallerVariableBlock;
using service::DWORD;

#define NORVO_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

/// Runs an export that writes the store (most read it first and keep what they do not change)
/// under one hold of the store, so that scripts running at the same time wait for each other
/// instead of losing updates. The exports that only edit a list variable need none.
template <class Work> int Held(Work&& work) {
    platform::StoreHold hold(platform::CurrentRegistry());
    return work();
}

} // namespace

NORVO_EXPORT int GetConfig(GatewayConfigRecord* record, const char* groupName) {
    return hlp::GetConfig(record, groupName);
}
NORVO_EXPORT int SetConfig(const GatewayConfigRecord* record, const char* valueName) {
    return Held([&] { return hlp::SetConfig(record, valueName); });
}

NORVO_EXPORT int WiseGetConfig(InstallerVariableBlock* block) {
    return hlp::WiseGetConfig(block);
}
NORVO_EXPORT int WiseSetConfig(InstallerVariableBlock* block) {
    return Held([&] { return hlp::WiseSetConfig(block); });
}
NORVO_EXPORT int WiseGetAddress(InstallerVariableBlock* block) {
    return hlp::WiseGetAddress(block);
}
NORVO_EXPORT int WiseSetAddress(InstallerVariableBlock* block) {
    return Held([&] { return hlp::WiseSetAddress(block); });
}
NORVO_EXPORT int WiseAddAddress(InstallerVariableBlock* block) {
    return hlp::WiseAddAddress(block);
}
NORVO_EXPORT int WiseDeleteAddress(InstallerVariableBlock* block) {
    return hlp::WiseDeleteAddress(block);
}
NORVO_EXPORT int WiseGetMappings(InstallerVariableBlock* block) {
    return hlp::WiseGetMappings(block);
}
NORVO_EXPORT int WiseSetMappings(InstallerVariableBlock* block) {
    return Held([&] { return hlp::WiseSetMappings(block); });
}
NORVO_EXPORT int WiseAddMapping(InstallerVariableBlock* block) {
    return hlp::WiseAddMapping(block);
}
NORVO_EXPORT int WiseDeleteMapping(InstallerVariableBlock* block) {
    return hlp::WiseDeleteMapping(block);
}
NORVO_EXPORT int WiseGetLocalUserList(InstallerVariableBlock* block) {
    return hlp::WiseGetLocalUserList(block);
}
NORVO_EXPORT int WiseAddLocalUser(InstallerVariableBlock* block) {
    return Held([&] { return hlp::WiseAddLocalUser(block); });
}

NORVO_EXPORT int WiseGetCPU(InstallerVariableBlock* block) {
    return hlp::WiseGetCPU(block);
}
NORVO_EXPORT int RestartService() {
    return hlp::RestartService();
}
NORVO_EXPORT int WiseRestartService(InstallerVariableBlock* block) {
    return hlp::WiseRestartService(block);
}
// _StopService@0
NORVO_EXPORT int _StopService_0() {
    return hlp::StopService();
}
// _WiseStopService@4
NORVO_EXPORT int _WiseStopService_4(InstallerVariableBlock* block) {
    return hlp::WiseStopService(block);
}

// The console entry points, as in the applet library, except that configuring shows nothing.
// _ISMChangeServiceState@16
NORVO_EXPORT DWORD _ISMChangeServiceState_16(int requestedState, int* currentState, DWORD reserved,
                                             const char16_t* serverNames) {
    return service::ChangeServiceState(requestedState, currentState, reserved, serverNames);
}
// _ISMConfigureServers@12
NORVO_EXPORT DWORD _ISMConfigureServers_12(void*, DWORD, const char16_t*) {
    return 0;
}
// _ISMDiscoverServers@12
NORVO_EXPORT DWORD _ISMDiscoverServers_12(void* record, const DWORD* bufferSize, DWORD* serverCount) {
    return service::DiscoverServers(record, bufferSize, serverCount);
}
// _ISMQueryServerInfo@8
NORVO_EXPORT DWORD _ISMQueryServerInfo_8(const char16_t* serverName, void* record) {
    return service::QueryServerInfo(serverName, record);
}
// _ISMQueryServiceInfo@4
NORVO_EXPORT DWORD _ISMQueryServiceInfo_4(void* record) {
    return service::QueryServiceInfo(record);
}
