#include "platform/ServiceManager.h"

namespace platform {
namespace {

/// This platform has no service control manager: nothing opens, so every NT path ends at its
/// first step.
class NoServiceManager final : public ServiceManager {
public:
    SC_HANDLE OpenSCManager(DWORD) override { return 0; }
    SC_HANDLE OpenService(SC_HANDLE, std::string_view, DWORD) override { return 0; }
    SC_HANDLE CreateService(SC_HANDLE, const ServiceDefinition&) override { return 0; }
    bool QueryServiceStatus(SC_HANDLE, ServiceStatus*) override { return false; }
    bool StartService(SC_HANDLE, const std::vector<std::string>&) override { return false; }
    bool ControlService(SC_HANDLE, DWORD, ServiceStatus*) override { return false; }
    bool CloseServiceHandle(SC_HANDLE) override { return false; }
};

} // namespace

ServiceManager& CurrentServiceManager() {
    static NoServiceManager manager;
    return Current<ServiceManager>::Get(manager);
}

} // namespace platform
