#pragma once
// The Linux test support: programs run through the shell or directly, ordinary users, processes
// from /proc; with the fixtures both builds share (TableSupport.h).

#include "tests/common/TableSupport.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

/// What a program run through the shell left: its exit status (-1 when it did not exit), and
/// what it wrote to its standard output and error.
struct RunResult {
    int status = -1;
    std::string out;
    std::string err;
};

/// The whole file's bytes; empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);
/// `text` in single quotes for the shell, a quote in it written '\''.
std::string ShellQuote(std::string_view text);
/// Runs `command` through the shell with its standard output and error going to files of `dir`
/// (appended to the command: in a pipeline, those of its last program).
RunResult RunShell(const std::string& command, const TempDir& dir);

/// How RunProgram and RunningProgram start a program.
struct ProgramOptions {
    /// Its whole environment, NAME=VALUE each; empty: this process's environment.
    std::vector<std::string> environment;
    /// Where its standard output goes (truncated); empty: a file of the test's folder, read into
    /// the result. A file given here is not read back (it may be /dev/full).
    std::string output;
};

/// Runs the program `argv[0]` with the arguments `argv`, without a shell (the arguments reach it
/// as they are), its standard input empty, its standard output and error going to files of `dir`,
/// and waits for its end; one that has not ended after a minute is killed (a test failure).
RunResult RunProgram(const std::vector<std::string>& argv, const TempDir& dir, const ProgramOptions& options = {});

/// The program `argv[0]` left running, its standard input and output on pipes of this process,
/// its standard error appended to the file `errors`: for tests that talk to a program line by line
/// and kill it part-way. Killed and waited for with the object when still running.
class RunningProgram {
public:
    RunningProgram(const std::vector<std::string>& argv, const std::string& errors);
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;
    ~RunningProgram();

    /// False when the program could not be started (a test failure is recorded).
    bool Started() const { return m_pid > 0; }
    /// The next line it prints, without its line end; empty once it has ended.
    std::string Line();
    /// Writes `text` to its standard input; false when not all of it was written.
    bool Write(std::string_view text);
    void Kill();
    /// Waits for its end: its exit status, or -1 when it did not exit (killed).
    int Wait();

private:
    int m_pid = -1;
    int m_in = -1, m_out = -1;
};

/// The folder holding the built programs (`norvo`, helpers of the tests).
std::string BinDir();

/// Copies the built programs `programs` and every library beside them into `dir`/bin, a folder every
/// user may enter, and lets other users pass through `dir`: an ordinary user can then run them even
/// when the build lies in a folder closed to others (a clone in a private temporary folder).
/// Returns the new folder.
std::string CopyBuildForOtherUsers(const TempDir& dir, std::initializer_list<const char*> programs);

/// An ordinary user to run programs as: this process's own user, or, when it is root (which reads
/// and writes whatever the modes say), "nobody" through setpriv, running a copy of the build in
/// `dir` that it may reach (CopyBuildForOtherUsers).
struct OrdinaryUser {
    unsigned id = 0;
    std::string prefix; // goes before the command
    std::string bin;    // the folder of the programs it runs
    std::string skip;   // not empty: no ordinary user can be had here, and why
};
OrdinaryUser PrepareOrdinaryUser(const TempDir& dir, std::initializer_list<const char*> programs);

/// The state letter of process `pid` from /proc ('R', 'S', 'Z', ...), or 0 when there is none.
char ProcessState(int pid);
/// The parent of process `pid`, or 0 when there is none.
int ParentOf(int pid);
/// Waits (really, up to ten seconds) until process `pid` has ended: gone, or a zombie. True when it did.
bool WaitUntilEnded(int pid);
/// The ended children of this process that nobody has collected (<defunct> in `ps`).
std::vector<int> ZombieChildren();
/// The number of a process that has ended and been collected (a writer that no longer runs);
/// -1 when no process could be started.
int EndedProcess();

} // namespace testing_support
