// The program search, the same on every platform: `$NORVO_GATEWAY` for the gateway program, a
// path as it stands, then the folder of the running program, then the search path.
#include "platform/ProgramSearch.h"

#include "platform/GatewayNames.h"
#include "platform/ProcessLauncher.h"

namespace platform {

std::string ResolveProgram(std::string_view program) {
    using namespace program_search;
    if (program.empty())
        return {};
    if (program == kGatewayProgram) {
        std::string configured = GatewayProgramOverride();
        if (!configured.empty())
            return IsProgramFile(configured) ? configured : std::string();
    }
    if (IsPath(program)) {
        std::string path(program);
        return IsProgramFile(path) ? path : std::string();
    }
    if (std::string folder = OwnFolder(); !folder.empty()) {
        std::string candidate = InFolder(folder, program);
        if (IsProgramFile(candidate))
            return candidate;
    }
    for (const std::string& folder : SearchFolders()) {
        std::string candidate = InFolder(folder, program);
        if (IsProgramFile(candidate))
            return candidate;
    }
    return {};
}

} // namespace platform
