// Process launch by command line on Windows: CreateProcessA, detached from the caller's console.
// The gateway program is looked for as on Linux: `$NORVO_GATEWAY`, then the folder of the
// running program; any other program through the system's own search.

#include "platform/ProcessLauncher.h"

#include "platform/ProgramSearch.h"
#include "platform/SystemLibrary.h"

#include <windows.h>

#include <cstring>
#include <map>

namespace platform {
namespace {

/// The caller's environment with `changes` applied, as CreateProcessA takes it.
std::string EnvironmentBlock(const std::vector<std::string>& changes) {
    std::map<std::string, std::string> entries;
    char* current = GetEnvironmentStringsA();
    // The block is a row of zero-terminated strings, closed by an empty one.
    for (const char* p = current; p && *p; p += std::strlen(p) + 1) {
        std::string entry(p);
        // The search starts at the second character because Windows keeps the current folder of
        // each drive in entries such as "=C:=C:\work". Their name is "=C:"; a search from 0 would
        // give them all the empty name, and they would overwrite one another.
        std::size_t equals = entry.find('=', 1);
        entries[entry.substr(0, equals)] = entry;
    }
    if (current)
        FreeEnvironmentStringsA(current);
    for (const auto& change : changes)
        entries[change.substr(0, change.find('=', 1))] = change;
    // "A=1" and "B=2" become A=1, 0, B=2, 0, and a last 0 that ends the block.
    std::string block;
    for (const auto& [name, entry] : entries)
        block += entry + '\0';
    return block + '\0';
}

class WindowsLauncher final : public ProcessLauncher {
public:
    bool StartDetached(std::string_view commandLine, const std::vector<std::string>& environment) override {
        std::vector<std::string> words = SplitCommandLine(commandLine);
        if (words.empty())
            return false;
        // An empty result is no failure yet: the word as written then goes to the system's own
        // search.
        std::string program = ResolveProgram(words[0]);
        if (program.empty())
            program = words[0];
        // With no separate application name, CreateProcessA takes the program from this line; the
        // quotes keep a path with spaces in one piece.
        std::string line = "\"" + program + "\"";
        for (std::size_t i = 1; i < words.size(); ++i)
            line += " " + words[i];
        std::string block = EnvironmentBlock(environment);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process{};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP,
                            block.data(), nullptr, &startup, &process))
            return false;
        // Closing the handles does not end the process, it only gives up our hold on it. True
        // means that the process was created, not that it did its work.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return true;
    }
};

} // namespace

namespace program_search {

bool IsPath(std::string_view program) {
    return program.find_first_of("\\/:") != std::string_view::npos;
}

bool IsProgramFile(const std::string& path) {
    ::DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::string InFolder(const std::string& folder, std::string_view program) {
    return folder + "\\" + std::string(program);
}

std::string OwnFolder() {
    static const char marker = 0;
    return ModuleDirectory(&marker);
}

// Not looked for here: a program found nowhere else goes to CreateProcessA as it was named, and
// the system's own search takes it.
std::vector<std::string> SearchFolders() {
    return {};
}

} // namespace program_search

ProcessLauncher& CurrentProcessLauncher() {
    static WindowsLauncher launcher;
    return Current<ProcessLauncher>::Get(launcher);
}

} // namespace platform
