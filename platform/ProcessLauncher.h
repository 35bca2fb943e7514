#pragma once
// Process launch by command line, as the start command of the gateway needs it: the words of the
// command line are the program and its arguments (blanks separate them; there is no shell, so no
// quoting, expansion or redirection), and the program runs detached from the caller (its own
// session, standard streams on /dev/null, none of the caller's descriptors). It is never the
// caller's child, so the caller has no ended program to collect.
//
// The program name resolves in this order:
//   1. for the gateway program (kGatewayProgram), `$NORVO_GATEWAY` when set;
//   2. a name containing '/' is taken as it stands;
//   3. the directory of the running executable (where the build puts `norvo` and the gateway);
//   4. the directories of `$PATH`.

#include "platform/Current.h"

#include <string>
#include <string_view>
#include <vector>

namespace platform {

class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    /// Starts the command and returns whether the program was started. `environment` holds
    /// "NAME=VALUE" entries that replace or add to the caller's environment for the program.
    virtual bool StartDetached(std::string_view commandLine, const std::vector<std::string>& environment) = 0;
};

/// The installed double, else the launcher of this system.
ProcessLauncher& CurrentProcessLauncher();
using ScopedProcessLauncher = ScopedCurrent<ProcessLauncher>;

/// The words of a command line, split at blanks and tabs.
std::vector<std::string> SplitCommandLine(std::string_view commandLine);
/// The executable file `program` names by the search above, or empty when none is found.
std::string ResolveProgram(std::string_view program);

} // namespace platform
