#include "access/ProcessorType.h"

#include <sys/utsname.h>

namespace hlp {
namespace {

class MachineProcessorInfo final : public ProcessorInfo {
public:
    std::uint32_t ProcessorType() override {
        utsname name{};
        return uname(&name) == 0 ? ProcessorTypeForMachine(name.machine) : 0;
    }
};

} // namespace

ProcessorInfo& CurrentProcessorInfo() {
    static MachineProcessorInfo machine;
    return platform::Current<ProcessorInfo>::Get(machine);
}

std::uint32_t ProcessorTypeForMachine(std::string_view machine) {
    if (machine == "i386")
        return 386;
    if (machine == "i486")
        return 486;
    if (machine == "i586" || machine == "i686" || machine == "x86_64")
        return 586;
    if (machine.starts_with("mips"))
        return 4000;
    if (machine == "alpha")
        return 21064;
    return 0;
}

std::string_view ProcessorName(std::uint32_t type) {
    switch (type) {
    case 386:
        return "I386";
    case 486:
        return "I486";
    case 586:
        return "PENTIUM";
    case 4000:
        return "R4000";
    case 21064:
        return "ALPHA";
    default:
        return {};
    }
}

} // namespace hlp
