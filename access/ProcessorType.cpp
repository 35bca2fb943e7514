/*
 * Answers which processor the machine has and gives that number its script name, asking through an
 * interface so that a scoped double can stand in for the machine.
 */
#include "access/ProcessorType.h"

#include "platform/SystemInfo.h"

namespace hlp {
namespace {

class MachineProcessorInfo final : public ProcessorInfo {
public:
    std::uint32_t ProcessorType() override {
        return platform::MachineProcessorType();
    }
};

} // namespace

ProcessorInfo& CurrentProcessorInfo() {
    // Built on the first call and kept, so the returned reference stays valid.
    static MachineProcessorInfo machine;
    return platform::Current<ProcessorInfo>::Get(machine);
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
