// The platform stand-ins the service controller drives for real here: the running marker (an
// abstract-namespace socket) and the detached launch of the start command.

#include "platform/GatewayNames.h"
#include "platform/ProcessLauncher.h"
#include "platform/RunningMarker.h"
#include "service/ServiceController.h"
#include "tests/common/TestSupport.h"
#include "tests/service/Fakes.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <signal.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace platform;
using service_test::ScopedEnv;
using testing_support::TempDir;

std::string UniqueMarkerName() {
    static int counter = 0;
    return "NorvoTest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0700);
}

/// Waits (really) up to ten seconds for a file another process writes.
bool WaitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        if (std::filesystem::exists(path) && std::filesystem::file_size(path) > 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RunningMarkerTest, SecondCreationFindsTheFirst) {
    std::string name = UniqueMarkerName();
    std::unique_ptr<HeldMarker> first, second;
    ASSERT_EQ(CurrentMarkerSpace().Create(name, &first), MarkerStatus::Created);
    ASSERT_TRUE(first);
    EXPECT_EQ(CurrentMarkerSpace().Create(name, &second), MarkerStatus::AlreadyExists);
    EXPECT_FALSE(second);
    first.reset(); // released with its holder
    EXPECT_EQ(CurrentMarkerSpace().Create(name, &second), MarkerStatus::Created);
}

TEST(RunningMarkerTest, NamesThatCannotBeMarkersFail) {
    std::unique_ptr<HeldMarker> held;
    EXPECT_EQ(CurrentMarkerSpace().Create("", &held), MarkerStatus::Failed);
    EXPECT_EQ(CurrentMarkerSpace().Create(std::string(108, 'x'), &held), MarkerStatus::Failed);
    EXPECT_FALSE(held);
}

// A probe while the gateway is stopped creates the marker and lets it go at once: the next probe,
// and a gateway starting, find the name free.
TEST(RunningMarkerTest, ProbeLeavesNoMarkerBehind) {
    std::string name = UniqueMarkerName();
    ScopedEnv marker("NORVO_MARKER", name);
    EXPECT_EQ(service::QueryGatewayState(), service::GatewayStopped);
    EXPECT_EQ(service::QueryGatewayState(), service::GatewayStopped);
    std::unique_ptr<HeldMarker> gateway;
    EXPECT_EQ(CurrentMarkerSpace().Create(name, &gateway), MarkerStatus::Created);
    EXPECT_EQ(service::QueryGatewayState(), service::GatewayRunning);
    gateway.reset();
    EXPECT_EQ(service::QueryGatewayState(), service::GatewayStopped);
}

TEST(MarkerNameTest, DefaultAndOverride) {
    {
        ScopedEnv marker("NORVO_MARKER", std::nullopt);
        EXPECT_EQ(RunningMarkerName(), "NorvoGatewayRunningMap");
    }
    {
        ScopedEnv marker("NORVO_MARKER", "");
        EXPECT_EQ(RunningMarkerName(), "NorvoGatewayRunningMap");
    }
    ScopedEnv marker("NORVO_MARKER", "Other");
    EXPECT_EQ(RunningMarkerName(), "Other");
}

TEST(LauncherTest, CommandLineSplitsAtBlanksOnly) {
    EXPECT_EQ(SplitCommandLine("Zelta.exe service"), (std::vector<std::string>{"Zelta.exe", "service"}));
    EXPECT_EQ(SplitCommandLine("  a\tb  c "), (std::vector<std::string>{"a", "b", "c"}));
    // No shell: quotes, variables and operators are plain characters.
    EXPECT_EQ(SplitCommandLine("x \"$HOME\";rm"), (std::vector<std::string>{"x", "\"$HOME\";rm"}));
    EXPECT_TRUE(SplitCommandLine("   ").empty());
}

TEST(LauncherTest, GatewayProgramResolvesThroughTheDocumentedSearch) {
    TempDir dir;
    std::string configured = dir.File("my-gateway");
    WriteScript(configured, "exit 0\n");
    std::filesystem::create_directory(dir.Path() / "path");
    std::string onPath = (dir.Path() / "path" / "Zelta.exe").string();
    WriteScript(onPath, "exit 0\n");
    std::string notExecutable = dir.File("plain");
    std::ofstream(notExecutable) << "x";

    {
        ScopedEnv gateway("NORVO_GATEWAY", configured);
        EXPECT_EQ(ResolveProgram("Zelta.exe"), configured);
        EXPECT_EQ(ResolveProgram("other.exe"), ""); // the override names the gateway only
    }
    {
        ScopedEnv gateway("NORVO_GATEWAY", notExecutable);
        EXPECT_EQ(ResolveProgram("Zelta.exe"), ""); // an override that does not run is no fallback
    }
    ScopedEnv gateway("NORVO_GATEWAY", std::nullopt);
    // The test binary's directory holds the gateway the build makes.
    std::string own = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "Zelta.exe";
    if (std::filesystem::exists(own)) {
        EXPECT_EQ(ResolveProgram("Zelta.exe"), own);
    }
    {
        ScopedEnv path("PATH", "relative:" + (dir.Path() / "path").string());
        EXPECT_EQ(ResolveProgram("not-beside-me.exe"), "");
        std::string copy = (dir.Path() / "path" / "only-on-path").string();
        WriteScript(copy, "exit 0\n");
        EXPECT_EQ(ResolveProgram("only-on-path"), copy);
    }
    EXPECT_EQ(ResolveProgram(configured), configured); // a name with a '/' as it stands
    EXPECT_EQ(ResolveProgram(notExecutable), "");
}

// The start command runs without a shell, in a session of its own, with its standard streams on
// /dev/null and none of the caller's descriptors.
TEST(LauncherTest, StartsDetached) {
    TempDir dir;
    std::string out = dir.File("out");
    std::string program = dir.File("gateway");
    // $$ is the started program itself (the script's interpreter replaces it). The descriptors are
    // read before any redirection of the script's own.
    const std::string tmp = "'" + out + ".tmp'";
    std::string script;
    script += "fds=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2; ls /proc/$$/fd | tr '\\n' ' ')\n";
    script += "echo \"args=$* env=$NORVO_TEST_VALUE,$NORVO_GATEWAY_TEST_KEPT\" > " + tmp + "\n";
    script += "cat /proc/$$/stat >> " + tmp + "\n";
    script += "echo \"$fds\" >> " + tmp + "\n";
    script += "mv " + tmp + " '" + out + "'\n";
    WriteScript(program, script);
    ScopedEnv gateway("NORVO_GATEWAY", program);
    // A descriptor of ours without close-on-exec, at a number the script's shell does not use.
    int opened = ::open("/dev/null", O_RDONLY);
    int leaked = ::fcntl(opened, F_DUPFD, 57);
    ::close(opened);
    ASSERT_EQ(leaked, 57);

    ScopedEnv kept("NORVO_GATEWAY_TEST_KEPT", "kept");
    ScopedEnv replaced("NORVO_TEST_VALUE", "old");
    ASSERT_TRUE(CurrentProcessLauncher().StartDetached("Zelta.exe service", {"NORVO_TEST_VALUE=new"}));
    ASSERT_TRUE(WaitForFile(out));
    ::close(leaked);
    std::string text = ReadFile(out);
    std::istringstream lines(text);
    std::string args, stat, in, outFd, err, fds;
    std::getline(lines, args);
    std::getline(lines, stat);
    std::getline(lines, in);
    std::getline(lines, outFd);
    std::getline(lines, err);
    std::getline(lines, fds);
    EXPECT_EQ(args, "args=service env=new,kept");
    // Fields after the name: state, parent, group, session. A session leader's session is its pid.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string state;
    long parent = 0, group = 0, session = 0;
    fields >> state >> parent >> group >> session;
    long pid = std::stol(stat);
    EXPECT_EQ(session, pid);
    EXPECT_NE(session, static_cast<long>(::getsid(0)));
    EXPECT_EQ(in, "/dev/null");
    EXPECT_EQ(outFd, "/dev/null");
    EXPECT_EQ(err, "/dev/null");
    EXPECT_EQ((" " + fds).find(" 57 "), std::string::npos) << fds;
}

TEST(LauncherTest, ProgramThatCannotBeFoundIsAFailedLaunch) {
    TempDir dir;
    ScopedEnv gateway("NORVO_GATEWAY", dir.File("missing"));
    EXPECT_FALSE(CurrentProcessLauncher().StartDetached("Zelta.exe service", {}));
    EXPECT_FALSE(CurrentProcessLauncher().StartDetached("", {}));
}

// Found and executable, but the system cannot run it (its interpreter is missing): the failure of
// the start itself still reaches the caller.
TEST(LauncherTest, ProgramThatCannotBeRunIsAFailedLaunch) {
    TempDir dir;
    std::string program = dir.File("gateway");
    std::ofstream(program) << "#!" << dir.File("no-such-interpreter") << "\n";
    ::chmod(program.c_str(), 0700);
    ScopedEnv gateway("NORVO_GATEWAY", program);
    EXPECT_FALSE(CurrentProcessLauncher().StartDetached("Zelta.exe service", {}));
    EXPECT_TRUE(testing_support::ZombieChildren().empty());
}

// The started program is never our child: when it ends at once, nothing is left for us to
// collect (a long-lived caller such as the sheet would gather <defunct> entries), and the caller's
// handling of child signals was not touched to get there.
TEST(LauncherTest, AProgramThatEndsLeavesNoZombieBehind) {
    TempDir dir;
    std::string out = dir.File("out");
    std::string program = dir.File("gateway");
    WriteScript(program, "echo \"$$ $PPID\" > '" + out + ".tmp'; mv '" + out + ".tmp' '" + out + "'\n");
    ScopedEnv gateway("NORVO_GATEWAY", program);
    struct sigaction before {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &before), 0);

    ASSERT_TRUE(CurrentProcessLauncher().StartDetached("Zelta.exe service", {}));
    ASSERT_TRUE(WaitForFile(out));
    std::istringstream ids(ReadFile(out));
    int pid = 0, parent = 0;
    ids >> pid >> parent;
    ASSERT_GT(pid, 0);
    EXPECT_NE(parent, ::getpid());
    ASSERT_TRUE(testing_support::WaitUntilEnded(pid));
    EXPECT_TRUE(testing_support::ZombieChildren().empty());
    EXPECT_NE(testing_support::ParentOf(pid), ::getpid());

    struct sigaction after {};
    ASSERT_EQ(::sigaction(SIGCHLD, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(after.sa_flags, before.sa_flags);
}

// The caller's own children stay the caller's to collect: starting the gateway waits on no other
// process.
TEST(LauncherTest, TheCallersOtherChildrenAreLeftAlone) {
    TempDir dir;
    std::string program = dir.File("gateway");
    WriteScript(program, "exit 0\n");
    ScopedEnv gateway("NORVO_GATEWAY", program);
    pid_t own = ::fork();
    if (own == 0)
        ::_exit(7);
    ASSERT_GT(own, 0);
    ASSERT_TRUE(testing_support::WaitUntilEnded(own));

    ASSERT_TRUE(CurrentProcessLauncher().StartDetached("Zelta.exe service", {}));
    int status = 0;
    ASSERT_EQ(::waitpid(own, &status, WNOHANG), own) << "still ours to collect";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
}

} // namespace
