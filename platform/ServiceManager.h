#pragma once
// The service control manager of Windows NT, as an interface with the platform's calling
// conventions (handles, access masks, status records), so that the NT algorithms of the service
// controller and of first-run setup read like the code they stand in for. This platform has no
// such manager: its implementation fails every open, and the NT paths run only against test
// doubles that report NT.

#include "platform/Current.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using SC_HANDLE = std::uintptr_t;
using DWORD = std::uint32_t;

// Service states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

// Access rights.
constexpr DWORD GENERIC_EXECUTE = 0x20000000;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0xF003F;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_ALL_ACCESS = 0xF01FF;

// Service registration.
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x10;
constexpr DWORD SERVICE_INTERACTIVE_PROCESS = 0x100;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_ERROR_NORMAL = 1;

struct ServiceStatus {
    DWORD serviceType = 0;
    DWORD currentState = 0;
    DWORD controlsAccepted = 0;
    DWORD win32ExitCode = 0;
    DWORD serviceSpecificExitCode = 0;
    DWORD checkPoint = 0;
    DWORD waitHint = 0; // milliseconds
};

/// What creating a service registers. Load order group, tag, dependencies and account are left
/// out: the system registers none (the service runs as the local system account).
struct ServiceDefinition {
    std::string serviceName;
    std::string displayName;
    DWORD desiredAccess = 0;
    DWORD serviceType = 0;
    DWORD startType = 0;
    DWORD errorControl = 0;
    std::string binaryPathName;
};

class ServiceManager {
public:
    virtual ~ServiceManager() = default;
    /// The manager of the local machine's active database; 0 on failure.
    virtual SC_HANDLE OpenSCManager(DWORD access) = 0;
    /// 0 on failure, also when no service of that name is installed.
    virtual SC_HANDLE OpenService(SC_HANDLE manager, std::string_view serviceName, DWORD access) = 0;
    /// 0 on failure, also when a service of that name exists already.
    virtual SC_HANDLE CreateService(SC_HANDLE manager, const ServiceDefinition& definition) = 0;
    virtual bool QueryServiceStatus(SC_HANDLE service, ServiceStatus* status) = 0;
    virtual bool StartService(SC_HANDLE service, const std::vector<std::string>& arguments) = 0;
    /// Sends a control; `status` receives the latest status the service reported.
    virtual bool ControlService(SC_HANDLE service, DWORD control, ServiceStatus* status) = 0;
    virtual bool CloseServiceHandle(SC_HANDLE handle) = 0;
};

/// Owns a manager or service handle and closes it when it goes out of scope.
class ServiceHandle {
public:
    ServiceHandle(ServiceManager& manager, SC_HANDLE handle) : m_manager(manager), m_handle(handle) {}
    ServiceHandle(const ServiceHandle&) = delete;
    ServiceHandle& operator=(const ServiceHandle&) = delete;
    ~ServiceHandle() {
        if (m_handle != 0)
            m_manager.CloseServiceHandle(m_handle);
    }
    SC_HANDLE Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != 0; }

private:
    ServiceManager& m_manager;
    SC_HANDLE m_handle;
};

/// The installed double, else this system's (absent) manager.
ServiceManager& CurrentServiceManager();
using ScopedServiceManager = ScopedCurrent<ServiceManager>;

} // namespace platform
