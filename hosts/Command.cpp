/*
 * Gives the subcommands their shared ways to report an outcome: messages go to stderr and the
 * returned number serves as the exit status, while FlushOutput borrows Failure for its message but
 * drops that status.
 */
#include "hosts/Command.h"

#include "platform/Environment.h"
#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>

namespace hosts {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "norvo: %s\n", message.c_str());
    return kUsageError;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "norvo: %s\n", message.c_str());
    return 1;
}

void HandStoreToLibraries() {
    if (!platform::GivenStoreFolder().empty())
        platform::SetEnvironment("NORVO_REGISTRY", platform::CurrentRegistryPath());
}

bool FlushOutput() {
    static bool reported = false;
    // The stream's error flag also catches a loss in an earlier write, which a later successful
    // flush would hide.
    if (std::fflush(stdout) == 0 && !std::ferror(stdout))
        return true;
    // The reason is known only to the write that failed, which may have been an earlier flush.
    if (!reported) {
        reported = true;
        Failure("cannot write to standard output");
    }
    return false;
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return line;
}

} // namespace hosts
