#pragma once
// The kernel's version query: which platform family the system belongs to. The service
// controller, first-run setup and the account code choose their Windows NT or non-NT paths by it;
// tests install a double that reports NT to run the NT paths here.

#include "platform/Current.h"

#include <cstdint>
#include <string>
#include <string_view>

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

/// The processor type number of the system information, by the platform's convention for the
/// 32-bit programs this system serves: 386 and 486 for those processors, 586 for every
/// Pentium-class or later x86 processor (x86-64 included, as the platform reports it to a 32-bit
/// program), 4000 for MIPS and 21064 for Alpha; 0 for any other machine.
std::uint32_t MachineProcessorType();

/// The number for a machine name as `uname` gives it ("x86_64" -> 586); 0 when it has none.
std::uint32_t ProcessorTypeForMachine(std::string_view machine);

/// The machine's physical memory in bytes; 0 when the system cannot tell it.
std::uint64_t PhysicalMemoryBytes();

/// The computer's name; false when the system cannot tell it.
bool ComputerName(std::string* name);

} // namespace platform
