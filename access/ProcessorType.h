#pragma once
// The processor type number that the system information reports, and its name for scripts.
//
// The machine's number comes from the platform layer (platform::MachineProcessorType), which
// reports it by the convention of the 32-bit programs this library serves.

#include "platform/Current.h"
#include "platform/SystemInfo.h"

#include <cstdint>
#include <string_view>

namespace hlp {

class ProcessorInfo {
public:
    virtual ~ProcessorInfo() = default;
    virtual std::uint32_t ProcessorType() = 0;
};

/// The installed double, else this machine's answer.
ProcessorInfo& CurrentProcessorInfo();
using ScopedProcessorInfo = platform::ScopedCurrent<ProcessorInfo>;

using platform::ProcessorTypeForMachine;
/// "I386", "I486", "PENTIUM", "R4000" or "ALPHA"; empty for any other number.
std::string_view ProcessorName(std::uint32_t type);

} // namespace hlp
