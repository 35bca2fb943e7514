#include "platform/ProcessLauncher.h"

#include "platform/GatewayNames.h"

#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

bool IsExecutableFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string OwnDirectory() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    std::size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

class SpawnAttributes {
public:
    SpawnAttributes() { m_ok = ::posix_spawnattr_init(&m_attr) == 0; }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    ~SpawnAttributes() {
        if (m_ok)
            ::posix_spawnattr_destroy(&m_attr);
    }
    bool Ok() const { return m_ok; }
    posix_spawnattr_t* Get() { return &m_attr; }

private:
    posix_spawnattr_t m_attr{};
    bool m_ok = false;
};

class SpawnFileActions {
public:
    SpawnFileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    SpawnFileActions(const SpawnFileActions&) = delete;
    SpawnFileActions& operator=(const SpawnFileActions&) = delete;
    ~SpawnFileActions() {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    bool Ok() const { return m_ok; }
    posix_spawn_file_actions_t* Get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions{};
    bool m_ok = false;
};

std::string_view VariableName(std::string_view entry) {
    return entry.substr(0, entry.find('='));
}

/// The caller's environment with `changes` ("NAME=VALUE") put in.
std::vector<std::string> MergeEnvironment(const std::vector<std::string>& changes) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view name = VariableName(*entry);
        bool replaced = false;
        for (const std::string& change : changes)
            replaced = replaced || VariableName(change) == name;
        if (!replaced)
            merged.emplace_back(*entry);
    }
    merged.insert(merged.end(), changes.begin(), changes.end());
    return merged;
}

class PosixLauncher final : public ProcessLauncher {
public:
    bool StartDetached(std::string_view commandLine, const std::vector<std::string>& environment) override {
        ReapFinished();
        std::vector<std::string> words = SplitCommandLine(commandLine);
        if (words.empty())
            return false;
        std::string path = ResolveProgram(words[0]);
        if (path.empty())
            return false;

        SpawnAttributes attributes;
        SpawnFileActions actions;
        if (!attributes.Ok() || !actions.Ok())
            return false;
        // A new session (no controlling terminal, no terminal signals), no blocked signals and
        // default dispositions, whatever the caller had set up.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigfillset(&defaults);
        short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (::posix_spawnattr_setflags(attributes.Get(), flags) != 0 ||
            ::posix_spawnattr_setsigmask(attributes.Get(), &none) != 0 ||
            ::posix_spawnattr_setsigdefault(attributes.Get(), &defaults) != 0)
            return false;
        for (int fd = 0; fd <= 2; ++fd) {
            if (::posix_spawn_file_actions_addopen(actions.Get(), fd, "/dev/null", O_RDWR, 0) != 0)
                return false;
        }
        // The caller's sockets and files stay with the caller.
        if (::posix_spawn_file_actions_addclosefrom_np(actions.Get(), 3) != 0)
            return false;

        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = MergeEnvironment(environment);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, path.c_str(), actions.Get(), attributes.Get(), argv.data(), envp.data()) != 0)
            return false;
        std::lock_guard lock(m_mutex);
        m_children.push_back(pid);
        return true;
    }

private:
    // A started program is still our child; collect the ones that have ended, so that a long-lived
    // caller (the sheet) does not gather zombies.
    void ReapFinished() {
        std::lock_guard lock(m_mutex);
        std::erase_if(m_children, [](pid_t pid) {
            pid_t done = ::waitpid(pid, nullptr, WNOHANG);
            return done == pid || done < 0;
        });
    }

    std::mutex m_mutex;
    std::vector<pid_t> m_children;
};

} // namespace

std::string ResolveProgram(std::string_view program) {
    if (program.empty())
        return {};
    if (program == kGatewayProgram) {
        std::string configured = GatewayProgramOverride();
        if (!configured.empty())
            return IsExecutableFile(configured) ? configured : std::string();
    }
    if (program.find('/') != std::string_view::npos) {
        std::string path(program);
        return IsExecutableFile(path) ? path : std::string();
    }
    if (std::string dir = OwnDirectory(); !dir.empty()) {
        std::string candidate = dir + "/" + std::string(program);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    const char* pathList = std::getenv("PATH");
    std::string_view rest = pathList ? pathList : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry would mean the current directory: never run a program from there.
        if (dir.empty() || dir.front() != '/')
            continue;
        std::string candidate = std::string(dir) + "/" + std::string(program);
        if (IsExecutableFile(candidate))
            return candidate;
    }
    return {};
}

ProcessLauncher& CurrentProcessLauncher() {
    static PosixLauncher launcher;
    return Current<ProcessLauncher>::Get(launcher);
}

} // namespace platform
