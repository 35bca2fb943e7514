// `norvo`: the stand-in hosts (Control Panel, console, installer script host) and the tools.

#include "hosts/Command.h"
#include "platform/Console.h"
#include "platform/Environment.h"
#include "platform/Registry.h"

#include <cstdio>
#include <string>

#ifndef NORVO_VERSION
#define NORVO_VERSION "unknown"
#endif

namespace hosts {

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const Args&);
    const char* usage;
};

constexpr Subcommand kSubcommands[] = {
    {"control", RunControlCommand, "control [--screenshots DIR]"},
    {"ism", RunIsmCommand, "ism [--helper] query|discover|info NAME|change 0|1|2|configure"},
    {"call", RunCallCommand, "call EXPORT [--param TEXT] [KEYWORD=VALUE ...]"},
    {"reg", RunRegCommand,
     "reg query KEY [/v NAME] | add KEY [/v NAME /t TYPE /d DATA] [/f] | delete KEY [/v NAME] [/f] | "
     "export KEY [FILE] | import FILE"},
    {"cache", RunCacheCommand, "cache hash TEXT | file ROOT ADDRESS | refresh ROOT | list ROOT"},
    {"service", RunServiceCommand, "service state|start|stop|pause|restart"},
    {"gateway", RunGatewayCommand, "gateway stat|expire"},
    {"check", RunCheckCommand, "check [--json] [--no-network]"},
    {"history", RunHistoryCommand,
     "history [--limit N] [--key KEY] [--json] | show N | diff A [B] | restore N [--yes] | --keep VERSIONS BYTES"},
};

void PrintUsage(std::FILE* out) {
    std::fprintf(out, "usage: norvo %sCOMMAND ...\ncommands:\n", StoreOptionInThisBuild() ? "[--registry PATH] " : "");
    for (const auto& s : kSubcommands) {
        if (CommandInThisBuild(s.name))
            std::fprintf(out, "  norvo %s\n", s.usage);
    }
}

int Usage() {
    PrintUsage(stderr);
    return kUsageError;
}

bool IsHelp(const std::string& word) {
    return word == "--help" || word == "-h";
}

} // namespace
} // namespace hosts

int main(int argc, char** argv) {
    using namespace hosts;
    platform::TerminalSession terminal(argc, argv);
    // The libraries' messages (and this program's) go to stderr, never to a message box that a
    // terminal user, or a machine without a display, cannot answer.
    platform::SetEnvironment("NORVO_MESSAGES", "stderr");
    Args args;
    const std::vector<std::string>& words = terminal.Arguments();
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (word == "--registry" || word.starts_with("--registry=")) {
            std::string path;
            if (word.size() > 10)
                path = word.substr(11);
            else if (i + 1 < words.size())
                path = words[++i];
            else
                return UsageError("--registry needs a PATH");
            // An empty path would fall back to the default store, which is not what was asked for.
            if (path.empty())
                return UsageError("--registry needs a PATH, not an empty one");
            platform::SetRegistryPath(path);
        } else {
            args.push_back(word);
        }
    }
    if (args.empty())
        return Usage();
    // Asked-for help and the version go to stdout and are no usage error.
    if (IsHelp(args[0])) {
        PrintUsage(stdout);
        std::printf("\n'norvo COMMAND --help' tells more of one command; see also norvo(1).\n");
        return FlushOutput() ? 0 : 1;
    }
    if (args[0] == "--version") {
        if (args.size() > 1) {
            UsageError("--version takes nothing after it, not '" + args[1] + "'");
            return Usage();
        }
        std::printf("norvo %s\n", NORVO_VERSION);
        return FlushOutput() ? 0 : 1;
    }
    for (const auto& s : kSubcommands) {
        if (args[0] != s.name)
            continue;
        if (args.size() > 1 && IsHelp(args[1]) && PrintCommandHelp(s.name))
            return FlushOutput() ? 0 : 1;
        int status = s.run(Args(args.begin() + 1, args.end()));
        // A result that never reached the reader is a failure, whatever the subcommand did.
        return FlushOutput() ? status : 1;
    }
    UsageError("unknown command '" + args[0] + "'");
    return Usage();
}
