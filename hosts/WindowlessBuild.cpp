// The subcommands that norvo.exe does not carry: the sheet and the console need the applet
// library (Qt, which has no mingw-w64 build in the distribution), the check the name lookups
// and machine probes, which have no Windows backends.

#include "hosts/Command.h"

namespace hosts {
namespace {

int NotInThisBuild(const char* command) {
    return Failure(std::string("'") + command + "' is not part of the Windows build of norvo");
}

} // namespace

int RunControlCommand(const Args&) {
    return NotInThisBuild("control");
}

int RunIsmCommand(const Args&) {
    return NotInThisBuild("ism");
}

int RunCheckCommand(const Args&) {
    return NotInThisBuild("check");
}

// The registry of Windows keeps no history of its changes.
int RunHistoryCommand(const Args&) {
    return Failure("history: the Windows registry keeps no history of its changes");
}

// Without the check, `norvo service start` starts the gateway without warnings first.
void WarnBeforeStart() {}

bool CommandInThisBuild(std::string_view command) {
    return command != "control" && command != "ism" && command != "check" && command != "history";
}

bool StoreOptionInThisBuild() {
    return false;
}

} // namespace hosts
