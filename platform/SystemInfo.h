#pragma once
// The kernel's version query: which platform family the system belongs to. The service
// controller, first-run setup and the account code choose their Windows NT or non-NT paths by it;
// tests install a double that reports NT to run the NT paths here.

#include "platform/Current.h"

#include <cstdint>

namespace platform {

using DWORD = std::uint32_t;

// Platform identifiers of the version query.
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
/// What this platform reports: no Windows family at all.
constexpr DWORD kPlatformIdLinux = 0x100;

class SystemInfo {
public:
    virtual ~SystemInfo() = default;
    /// The platform identifier of the version query.
    virtual DWORD PlatformId() = 0;
};

/// The installed double, else this system's answers.
SystemInfo& CurrentSystemInfo();
using ScopedSystemInfo = ScopedCurrent<SystemInfo>;

} // namespace platform
