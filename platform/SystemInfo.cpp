#include "platform/SystemInfo.h"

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

} // namespace platform
