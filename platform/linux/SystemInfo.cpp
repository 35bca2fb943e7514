#include "platform/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

namespace platform {
namespace {

class LinuxSystemInfo final : public SystemInfo {
public:
    DWORD PlatformId() override { return kPlatformIdLinux; }
};

} // namespace

SystemInfo& CurrentSystemInfo() {
    static LinuxSystemInfo system;
    return Current<SystemInfo>::Get(system);
}

std::uint32_t MachineProcessorType() {
    utsname name{};
    return uname(&name) == 0 ? ProcessorTypeForMachine(name.machine) : 0;
}

std::uint64_t PhysicalMemoryBytes() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
}

bool ComputerName(std::string* name) {
    char buffer[256] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    *name = buffer;
    return true;
}

} // namespace platform
