/*
 * Maps a machine name to a processor type number by case-sensitive comparison; "mips" matches as a
 * prefix, and unknown names give 0.
 */
#include "platform/SystemInfo.h"

namespace platform {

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

} // namespace platform
