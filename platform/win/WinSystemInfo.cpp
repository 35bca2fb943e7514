// The version query, the system information and the computer name on Windows.

#include "platform/SystemInfo.h"

#include <windows.h>

namespace platform {
namespace {

class WindowsSystemInfo final : public SystemInfo {
public:
    DWORD PlatformId() override {
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        return GetVersionExA(&version) ? version.dwPlatformId : VER_PLATFORM_WIN32_NT;
    }
};

} // namespace

SystemInfo& CurrentSystemInfo() {
    static WindowsSystemInfo system;
    return Current<SystemInfo>::Get(system);
}

std::uint32_t MachineProcessorType() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    // A 64-bit build is told 8664; the 32-bit programs this number is for are told 586 there.
    if (info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64)
        return 586;
    return info.dwProcessorType;
}

std::uint64_t PhysicalMemoryBytes() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

bool ComputerName(std::string* name) {
    char buffer[MAX_COMPUTERNAME_LENGTH + 1] = {};
    ::DWORD length = sizeof buffer;
    if (!GetComputerNameA(buffer, &length))
        return false;
    name->assign(buffer, length);
    return true;
}

} // namespace platform
