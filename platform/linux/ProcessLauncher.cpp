#include "platform/ProcessLauncher.h"

#include "platform/ProgramSearch.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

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

/// Tells the caller through the report pipe why the program did not start, and ends.
[[noreturn]] void ReportAndExit(int report, int error) {
    (void)!::write(report, &error, sizeof error);
    ::_exit(127);
}

/// Closes every descriptor from 3 on but `keep`.
void CloseDescriptorsFrom3(int keep, int limit) {
    bool closed = (keep <= 3 || ::close_range(3, static_cast<unsigned>(keep) - 1, 0) == 0) &&
                  ::close_range(static_cast<unsigned>(keep) + 1, ~0U, 0) == 0;
    if (closed)
        return;
    for (int fd = 3; fd < limit; ++fd) {
        if (fd != keep)
            ::close(fd);
    }
}

/// The started program's side of the fork: its own session, no blocked signals and default
/// dispositions whatever the caller had set up, the standard streams on /dev/null and none of the
/// caller's descriptors. Only calls that are safe in the child of a process with threads.
[[noreturn]] void ExecDetached(const char* path, char* const* argv, char* const* envp, int report, int limit) {
    ::setsid();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    struct sigaction defaults {};
    defaults.sa_handler = SIG_DFL;
    sigemptyset(&defaults.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr); // SIGKILL and SIGSTOP refuse, as they may
    if (report <= 2 && (report = ::fcntl(report, F_DUPFD_CLOEXEC, 3)) < 0)
        ::_exit(127);
    int null = ::open("/dev/null", O_RDWR);
    if (null < 0)
        ReportAndExit(report, errno);
    for (int fd = 0; fd <= 2; ++fd) {
        if (fd != null && ::dup2(null, fd) < 0)
            ReportAndExit(report, errno);
    }
    // /dev/null's own descriptor goes too; the report pipe closes itself when the program starts.
    CloseDescriptorsFrom3(report, limit);
    ::execve(path, argv, envp);
    ReportAndExit(report, errno);
}

class PosixLauncher final : public ProcessLauncher {
public:
    bool StartDetached(std::string_view commandLine, const std::vector<std::string>& environment) override {
        std::vector<std::string> words = SplitCommandLine(commandLine);
        if (words.empty())
            return false;
        std::string path = ResolveProgram(words[0]);
        if (path.empty())
            return false;

        // Everything the program needs is made before the fork.
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> variables = MergeEnvironment(environment);
        std::vector<char*> envp;
        for (std::string& variable : variables)
            envp.push_back(variable.data());
        envp.push_back(nullptr);
        rlimit files{};
        const int limit = ::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 65536
                              ? static_cast<int>(files.rlim_cur)
                              : 65536;
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0)
            return false;
        UniqueFd reportRead(ends[0]), reportWrite(ends[1]);

        // The program is started by a short-lived go-between, so it is never our child: nothing
        // is left for us to collect when it ends, whether the caller reaps children or not, and
        // the caller's handling of child signals stays as it is.
        pid_t between = ::fork();
        if (between < 0)
            return false;
        if (between == 0) {
            pid_t program = ::fork();
            if (program == 0)
                ExecDetached(path.c_str(), argv.data(), envp.data(), reportWrite.Get(), limit);
            if (program < 0)
                ReportAndExit(reportWrite.Get(), errno);
            ::_exit(0);
        }
        reportWrite.Reset();
        // Collected by its own id only: the caller's other children are none of our business.
        while (::waitpid(between, nullptr, 0) < 0 && errno == EINTR) {
        }
        // Nothing comes through the report pipe once the program runs: its end closes on exec.
        int error = 0;
        ssize_t n = 0;
        do {
            n = ::read(reportRead.Get(), &error, sizeof error);
        } while (n < 0 && errno == EINTR);
        return n == 0;
    }
};

} // namespace

namespace program_search {

bool IsPath(std::string_view program) {
    return program.find('/') != std::string_view::npos;
}

bool IsProgramFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::string InFolder(const std::string& folder, std::string_view program) {
    return folder + "/" + std::string(program);
}

std::string OwnFolder() {
    std::string buffer(4096, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= buffer.size())
        return {};
    buffer.resize(static_cast<std::size_t>(n));
    std::size_t slash = buffer.rfind('/');
    return slash == std::string::npos ? std::string() : buffer.substr(0, slash);
}

std::vector<std::string> SearchFolders() {
    std::vector<std::string> folders;
    const char* pathList = std::getenv("PATH");
    std::string_view rest = pathList ? pathList : "";
    while (!rest.empty()) {
        std::size_t colon = rest.find(':');
        std::string_view folder = rest.substr(0, colon);
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
        // An empty entry would mean the current folder: never run a program from there.
        if (!folder.empty() && folder.front() == '/')
            folders.emplace_back(folder);
    }
    return folders;
}

} // namespace program_search

ProcessLauncher& CurrentProcessLauncher() {
    static PosixLauncher launcher;
    return Current<ProcessLauncher>::Get(launcher);
}

} // namespace platform
