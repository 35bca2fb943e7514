/*
 * Runs programs for the tests, collects what they leave, and looks at processes through /proc.
 * One-off runs send their output to numbered files and read them back after the program has ended,
 * so a large output cannot fill a pipe and block it. A program kept running talks over two pipes
 * instead, and its object owns both the pipe ends and the duty to collect the process. An exit
 * status is passed on as it is, while -1 stands for a start that failed, an end by signal or a
 * wait that failed.
 */
#include "tests/common/TestSupport.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX has the program declare this variable itself. Spawn hands it on when the caller gives no
// environment.
extern char** environ;

namespace testing_support {

using namespace platform;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string ShellQuote(std::string_view text) {
    std::string quoted = "'";
    for (char c : text) {
        // A single-quoted shell string cannot hold a quote, so the string is closed, an escaped
        // quote added and the string reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

RunResult RunShell(const std::string& command, const TempDir& dir) {
    // Numbers the output files, so that several runs in one folder do not overwrite each other's.
    static std::atomic<int> runs{0};
    const std::string number = std::to_string(runs++);
    const std::string out = dir.File("run-out" + number), err = dir.File("run-err" + number);
    const int raw = std::system((command + " >" + ShellQuote(out) + " 2>" + ShellQuote(err)).c_str());
    // std::system returns a wait status, not the exit code: on Linux, exit 3 arrives as 768, from
    // which WEXITSTATUS takes 3.
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, ReadFile(out), ReadFile(err)};
}

namespace {

/// Starts `argv[0]` with `actions` done in the child first; -1 (and a test failure) when it cannot start.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions) {
    // posix_spawn wants arrays of writable char pointers ending in a null, hence the copies. They
    // must not change size once the pointers are taken. It does not search PATH, so `argv[0]` has
    // to be a path.
    std::vector<std::string> args = argv, env = environment;
    std::vector<char*> cargs, cenv;
    for (std::string& a : args)
        cargs.push_back(a.data());
    cargs.push_back(nullptr);
    for (std::string& e : env)
        cenv.push_back(e.data());
    cenv.push_back(nullptr);
    pid_t pid = -1;
    if (args.empty() ||
        posix_spawn(&pid, cargs[0], actions, nullptr, cargs.data(), environment.empty() ? environ : cenv.data()) != 0) {
        ADD_FAILURE() << "cannot start " << (args.empty() ? std::string("(no program)") : args[0]);
        return -1;
    }
    return pid;
}

int WaitFor(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// WaitFor, killing the program once `limit` has passed.
int WaitAtMost(pid_t pid, std::chrono::seconds limit, const std::string& name) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    // With WNOHANG, waitpid returns 0 while the program still runs, its number once it has ended,
    // and -1 on an error, which also ends the loop.
    while ((ended = waitpid(pid, &status, WNOHANG)) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The killed program still has to be collected, or it would stay behind as a zombie
            // child of the test process.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << name << " did not end";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ended == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RunResult RunProgram(const std::vector<std::string>& argv, const TempDir& dir, const ProgramOptions& options) {
    static std::atomic<int> runs{0};
    const std::string number = std::to_string(runs++);
    const std::string out = options.output.empty() ? dir.File("program-out" + number) : options.output;
    const std::string err = dir.File("program-err" + number);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    RunResult result;
    // When the start fails, the status keeps its initial -1. The output files are still read, and
    // one that was not created reads as empty.
    if (const pid_t pid = Spawn(argv, options.environment, &actions); pid > 0)
        result.status = WaitAtMost(pid, std::chrono::seconds(60), argv[0]);
    posix_spawn_file_actions_destroy(&actions);
    if (options.output.empty())
        result.out = ReadFile(out);
    result.err = ReadFile(err);
    return result;
}

RunningProgram::RunningProgram(const std::vector<std::string>& argv, const std::string& errors) {
    int in[2], out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child and of other programs started
    // meanwhile. With a stray copy of a write end open, a reader would never see the end of its
    // input. The copies that dup2 makes as 0 and 1 stay open in the child.
    if (pipe2(in, O_CLOEXEC) != 0)
        ADD_FAILURE() << "no pipe";
    else if (pipe2(out, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "no pipe";
        close(in[0]);
        close(in[1]);
    } else {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        m_pid = Spawn(argv, {}, &actions);
        posix_spawn_file_actions_destroy(&actions);
        // The child has its own copies of these ends. If the parent kept out[1] open, Line would
        // wait forever after the program has ended.
        close(in[0]);
        close(out[1]);
        m_in = in[1];
        m_out = out[0];
    }
}

RunningProgram::~RunningProgram() {
    if (m_pid > 0) {
        // Killed before the wait: the program's input is still open here, so one waiting for a
        // line would not end by itself.
        Kill();
        Wait();
    }
    if (m_in >= 0)
        close(m_in);
    if (m_out >= 0)
        close(m_out);
}

std::string RunningProgram::Line() {
    std::string line;
    char c;
    // Reads one byte at a time, so nothing after the line end is taken from the pipe and lost to
    // the next call. Text without a line end before the program's end is returned as a line too.
    while (m_out >= 0 && read(m_out, &c, 1) == 1) {
        if (c == '\n')
            return line;
        line += c;
    }
    return line;
}

bool RunningProgram::Write(std::string_view text) {
    return m_in >= 0 && write(m_in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

// Leaves `m_pid` set, since the process must still be collected by Wait. Until then its number
// cannot pass to another process.
void RunningProgram::Kill() {
    if (m_pid > 0)
        kill(m_pid, SIGKILL);
}

int RunningProgram::Wait() {
    if (m_pid <= 0)
        return -1;
    const int status = WaitFor(m_pid);
    // Forgotten once waited for: the system may reuse the number, and a later Kill would hit a
    // stranger. A second Wait returns -1.
    m_pid = -1;
    return status;
}

OrdinaryUser PrepareOrdinaryUser(const TempDir& dir, std::initializer_list<const char*> programs) {
    OrdinaryUser user;
    user.id = geteuid();
    user.bin = BinDir();
    if (user.id != 0)
        return user;
    // Reached only as root. When `skip` is set, `id` is still 0 and `prefix` empty, so a caller
    // must look at `skip` before running anything.
    if (std::system("command -v setpriv >/dev/null 2>&1") != 0) {
        user.skip = "setpriv (util-linux) is not installed: an ordinary user cannot be tried";
        return user;
    }
    user.id = 65534;
    // Ends in a blank so that a command can follow directly. The numbers must match `id` above.
    user.prefix = "setpriv --reuid=65534 --regid=65534 --clear-groups ";
    user.bin = CopyBuildForOtherUsers(dir, programs);
    return user;
}

std::string BinDir() {
    // A non-empty variable wins. Otherwise the programs are looked for beside the running test
    // program itself.
    if (const char* bin = std::getenv("NORVO_BIN"); bin && *bin)
        return bin;
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

std::string CopyBuildForOtherUsers(const TempDir& dir, std::initializer_list<const char*> programs) {
    namespace fs = std::filesystem;
    const fs::path bin = dir.Path() / "bin";
    fs::create_directories(bin);
    // Set explicitly because the umask may have removed these rights when the folder was made.
    fs::permissions(bin, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
    const fs::path built = BinDir();
    for (const char* program : programs)
        fs::copy_file(built / program, bin / program, fs::copy_options::overwrite_existing);
    for (const fs::directory_entry& entry : fs::directory_iterator(built)) {
        if (entry.is_regular_file() && entry.path().extension() == ".so")
            fs::copy_file(entry.path(), bin / entry.path().filename(), fs::copy_options::overwrite_existing);
    }
    // Execute without read lets others pass through to a known path but not list the folder.
    fs::permissions(dir.Path(), fs::perms::others_exec, fs::perm_options::add);
    return bin.string();
}

namespace {

/// The fields of /proc/PID/stat after the name: state, parent, ...; false when there is no such process.
bool StatFields(int pid, char* state, int* parent) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The name stands in parentheses and may itself hold blanks and parentheses, so the last one
    // counts: "42 (a) b) S 7" leaves "S 7", state S and parent 7.
    std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream fields(line.substr(close + 2));
    return static_cast<bool>(fields >> *state >> *parent);
}

} // namespace

char ProcessState(int pid) {
    char state = 0;
    int parent = 0;
    return StatFields(pid, &state, &parent) ? state : 0;
}

int ParentOf(int pid) {
    char state = 0;
    int parent = 0;
    return StatFields(pid, &state, &parent) ? parent : 0;
}

bool WaitUntilEnded(int pid) {
    for (int i = 0; i < 1000; ++i) {
        char state = ProcessState(pid);
        // A child that nobody has collected stays in /proc as a zombie, so waiting for its entry
        // to vanish could fail although it has ended.
        if (state == 0 || state == 'Z' || state == 'X')
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

int EndedProcess() {
    const pid_t ended = ::fork();
    // _exit skips the exit handlers and stream flushing that the child copied from the test
    // process, which would otherwise run twice.
    if (ended == 0)
        ::_exit(0);
    if (ended < 0 || ::waitpid(ended, nullptr, 0) != ended)
        return -1;
    return ended;
}

std::vector<int> ZombieChildren() {
    std::vector<int> zombies;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the all-digit names in /proc are processes. The check also keeps std::stoi from
        // throwing on the others.
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char state = 0;
        int parent = 0;
        // A process may vanish between the listing and this read; StatFields then returns false
        // and it is passed over. Nothing is collected here, so the zombies remain.
        if (StatFields(std::stoi(name), &state, &parent) && parent == ::getpid() && state == 'Z')
            zombies.push_back(std::stoi(name));
    }
    return zombies;
}

} // namespace testing_support
