#pragma once
// The processor type number that the system information reports, and its name for scripts.
//
// This platform reports the number by the platform's convention for the programs this library
// serves (32-bit x86 ones): 386 and 486 for those processors, 586 for every Pentium-class or later
// x86 processor (x86-64 included, as the platform reports it to a 32-bit program), 4000 for MIPS
// and 21064 for Alpha. Other machines (ARM, POWER, RISC-V, ...) have no number here: 0.

#include "platform/Current.h"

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

/// The number for a machine name as `uname` gives it ("x86_64" -> 586); 0 when it has none.
std::uint32_t ProcessorTypeForMachine(std::string_view machine);
/// "I386", "I486", "PENTIUM", "R4000" or "ALPHA"; empty for any other number.
std::string_view ProcessorName(std::uint32_t type);

} // namespace hlp
