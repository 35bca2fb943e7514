// `norvo check [--json] [--no-network]`: the stored configuration checked against this machine.
// One line per problem, "error|warning: KEY VALUE: what is wrong; what to do", or one JSON array;
// exit 0 without errors, 1 with. The store is opened for reading only: a missing store is an
// error, never created.

#include "check/ConfigCheck.h"
#include "hosts/Command.h"
#include "platform/FileSystem.h"
#include "platform/Registry.h"

#include <cstdio>
#include <memory>

namespace hosts {
namespace {

constexpr char kUsage[] = "usage: norvo check [--json] [--no-network]";

/// Runs the check on the command's store, opened read-only for the length of the check.
bool CheckStore(check::CheckOptions options, std::vector<check::Problem>* problems, std::string* error) {
    const std::string path = platform::CurrentRegistryPath();
    platform::PathKind kind = platform::KindOfPath(path);
    if (kind == platform::PathKind::Missing || kind == platform::PathKind::Unreachable) {
        *error = "no settings store at " + TerminalText(path);
        return false;
    }
    std::unique_ptr<platform::Registry> store = platform::OpenSqliteRegistry(path, error, platform::StoreMode::Inspect);
    if (!store) {
        *error = TerminalText(*error);
        return false;
    }
    options.storePath = path;
    platform::SetCurrentRegistry(store.get());
    *problems = check::CheckConfiguration(options);
    platform::SetCurrentRegistry(nullptr);
    return true;
}

} // namespace

int RunCheckCommand(const Args& args) {
    bool json = false;
    bool network = true;
    for (const std::string& word : args) {
        if (word == "--json")
            json = true;
        else if (word == "--no-network")
            network = false;
        else
            return UsageError("unknown option '" + TerminalText(word) + "'\n" + kUsage);
    }
    std::vector<check::Problem> problems;
    std::string error;
    check::CheckOptions options;
    options.network = network;
    if (!CheckStore(options, &problems, &error))
        return Failure(error);
    if (!network)
        std::fprintf(stderr, "norvo: name lookups skipped (--no-network)\n");
    if (json) {
        std::fputs(check::ProblemsJson(problems).c_str(), stdout);
    } else {
        for (const check::Problem& p : problems)
            std::printf("%s\n", check::ProblemLine(p).c_str());
    }
    return check::HasError(problems) ? 1 : 0;
}

void WarnBeforeStart() {
    std::vector<check::Problem> problems;
    std::string error;
    check::CheckOptions options;
    options.network = false;
    if (!CheckStore(options, &problems, &error)) {
        std::fprintf(stderr, "error: %s\n", error.c_str());
        return;
    }
    for (const check::Problem& p : problems)
        std::fprintf(stderr, "%s\n", check::ProblemLine(p).c_str());
}

} // namespace hosts
