// The service control manager of Windows NT.

#include "platform/ServiceManager.h"

// After the interface, whose constants windows.h would otherwise rename; its macros for the ANSI
// functions (OpenService for OpenServiceA, ...) must not rename the interface's functions.
#include <windows.h>
#undef OpenSCManager
#undef OpenService
#undef CreateService
#undef StartService

namespace platform {
namespace {

::SC_HANDLE Native(SC_HANDLE handle) {
    // Unqualified, SC_HANDLE is the interface's type; with `::` it is the system's. The casts here
    // and in Ours keep the value, so the null of a failed open reaches the caller as a null
    // handle.
    return reinterpret_cast<::SC_HANDLE>(handle);
}

SC_HANDLE Ours(::SC_HANDLE handle) {
    return reinterpret_cast<SC_HANDLE>(handle);
}

// Copied field by field, so the two structures need not share a layout.
void Copy(const SERVICE_STATUS& from, ServiceStatus* to) {
    to->serviceType = from.dwServiceType;
    to->currentState = from.dwCurrentState;
    to->controlsAccepted = from.dwControlsAccepted;
    to->win32ExitCode = from.dwWin32ExitCode;
    to->serviceSpecificExitCode = from.dwServiceSpecificExitCode;
    to->checkPoint = from.dwCheckPoint;
    to->waitHint = from.dwWaitHint;
}

class WindowsServiceManager final : public ServiceManager {
public:
    // The two nulls mean this machine and its active service database.
    SC_HANDLE OpenSCManager(DWORD access) override { return Ours(OpenSCManagerA(nullptr, nullptr, access)); }

    SC_HANDLE OpenService(SC_HANDLE manager, std::string_view serviceName, DWORD access) override {
        return Ours(OpenServiceA(Native(manager), std::string(serviceName).c_str(), access));
    }

    SC_HANDLE CreateService(SC_HANDLE manager, const ServiceDefinition& d) override {
        // The nulls stand for no load order group, no tag, no dependencies, the LocalSystem
        // account and no password.
        return Ours(CreateServiceA(Native(manager), d.serviceName.c_str(), d.displayName.c_str(), d.desiredAccess,
                                   d.serviceType, d.startType, d.errorControl, d.binaryPathName.c_str(), nullptr,
                                   nullptr, nullptr, nullptr, nullptr));
    }

    bool QueryServiceStatus(SC_HANDLE service, ServiceStatus* status) override {
        SERVICE_STATUS native{};
        // The `::` is needed: the method of the same name hides the system's function. On failure
        // `*status` keeps its old content.
        if (!::QueryServiceStatus(Native(service), &native))
            return false;
        Copy(native, status);
        return true;
    }

    // The pointers refer to the strings in `arguments`, which outlive the call. True means that
    // the start was accepted; the service may still be starting, which QueryServiceStatus shows.
    bool StartService(SC_HANDLE service, const std::vector<std::string>& arguments) override {
        std::vector<LPCSTR> pointers;
        for (const auto& a : arguments)
            pointers.push_back(a.c_str());
        return StartServiceA(Native(service), static_cast<::DWORD>(pointers.size()),
                             pointers.empty() ? nullptr : pointers.data()) != 0;
    }

    bool ControlService(SC_HANDLE service, DWORD control, ServiceStatus* status) override {
        // Zeroed because, unlike in QueryServiceStatus above, the status is copied out even when
        // the call fails; the caller then gets zeros or what the system filled in. A null `status`
        // is allowed.
        SERVICE_STATUS native{};
        bool ok = ::ControlService(Native(service), control, &native) != 0;
        if (status)
            Copy(native, status);
        return ok;
    }

    bool CloseServiceHandle(SC_HANDLE handle) override { return ::CloseServiceHandle(Native(handle)) != 0; }
};

} // namespace

ServiceManager& CurrentServiceManager() {
    static WindowsServiceManager manager;
    return Current<ServiceManager>::Get(manager);
}

} // namespace platform
