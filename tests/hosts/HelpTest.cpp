// `norvo --help`, `norvo --version` and `norvo COMMAND --help`: asked-for text goes to stdout and
// exits 0; a missing or unknown command stays a usage error.

#include "tests/common/TestSupport.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Result = testing_support::RunResult;

// GoogleTest builds a new fixture for each test, so the runs within one test share one m_dir and
// one store path below it.
class HelpTest : public ::testing::Test {
protected:
    // The arguments go into the shell line unquoted, so that "reg --help" arrives as two words and
    // "" adds none; the two paths are quoted.
    Result Norvo(const std::string& arguments) {
        return testing_support::RunShell("'" + testing_support::BinDir() + "/norvo' --registry '" +
                                             m_dir.File("store.db") + "' " + arguments,
                                         m_dir);
    }

    testing_support::TempDir m_dir;
};

TEST_F(HelpTest, AskedForTextGoesToStdoutAndExits0) {
    struct Case {
        const char* arguments;
        const char* begins;
    };
    // An expected text ending in a newline fixes the whole first line of the output; one ending in
    // a space leaves the rest of that line open.
    const Case cases[] = {
        {"--help", "usage: norvo [--registry PATH] COMMAND ...\n"},
        {"-h", "usage: norvo [--registry PATH] COMMAND ...\n"},
        {"--version", "norvo 3.1\n"},
        {"control --help", "usage: norvo [--registry PATH] control [--screenshots DIR]\n"},
        {"ism -h", "usage: norvo [--registry PATH] ism [--helper] "},
        {"call --help", "usage: norvo [--registry PATH] call EXPORT "},
        {"reg --help", "usage: norvo [--registry PATH] reg query KEY "},
        {"cache --help", "usage: norvo cache hash TEXT "},
        {"service --help", "usage: norvo [--registry PATH] service state|start|stop|pause|restart\n"},
        {"gateway --help", "usage: norvo gateway stat|expire\n"},
    };
    for (const auto& c : cases) {
        Result run = Norvo(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments;
        // rfind with start 0 can match at the first character only, so this means "begins with".
        EXPECT_EQ(run.out.rfind(c.begins, 0), 0u) << c.arguments << ":\n" << run.out;
        EXPECT_EQ(run.err, "") << c.arguments;
    }
    // Nothing ran: asking for help writes no store.
    EXPECT_FALSE(std::ifstream(m_dir.File("store.db")).good());
}

TEST_F(HelpTest, CallHelpListsTheExportsItCanCall) {
    Result run = Norvo("call --help");
    // Two leading spaces and the newline tie each name to a whole line of the list. That matters
    // below: "  GetConfig\n" does not match inside "  WiseGetConfig\n".
    for (const char* name : {"  WiseGetConfig\n", "  WiseGetCPU\n", "  RestartService\n", "  _StopService@0\n"})
        EXPECT_NE(run.out.find(name), std::string::npos) << name;
    // The console copies and the record exports are not called through `call`.
    for (const char* name : {"_ISMQueryServiceInfo@4", "  GetConfig\n", "  SetConfig\n"})
        EXPECT_EQ(run.out.find(name), std::string::npos) << name;
}

// --registry is offered where it means something: not for the gateway's control channel, which
// reads no settings.
TEST_F(HelpTest, OnlyCommandsThatReadTheSettingsOfferTheStore) {
    for (const char* command : {"reg", "call", "control", "service", "check"}) {
        Result run = Norvo(std::string(command) + " --help");
        EXPECT_NE(run.out.find("--registry PATH"), std::string::npos) << command;
    }
    for (const char* command : {"gateway", "cache"}) {
        Result run = Norvo(std::string(command) + " --help");
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.out.find("--registry"), std::string::npos) << run.out;
        // An empty help text would pass the check above, but not this one.
        EXPECT_NE(run.out.find("  --help"), std::string::npos) << run.out;
    }
}

// Asked-for text that cannot be written is a failure, as any other output is.
TEST_F(HelpTest, TextThatCannotBeWrittenFails) {
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    for (const char* arguments : {"--help", "-h", "--version", "reg --help"}) {
        std::string err = m_dir.File("err.txt");
        // Norvo() is not used here because standard output itself has to be /dev/full, where a
        // write fails for lack of space. The error text goes to a file and is read back.
        std::string command = "'" + testing_support::BinDir() + "/norvo' " + arguments + " >/dev/full 2>'" + err + "'";
        int raw = std::system(command.c_str());
        // std::system returns a wait status, not the exit code, so it is unpacked first; a death
        // by signal becomes -1 and fails the check.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << arguments;
        EXPECT_EQ(testing_support::ReadFile(err), "norvo: cannot write to standard output\n") << arguments;
    }
}

TEST_F(HelpTest, NoOrUnknownCommandIsAUsageError) {
    // --help does not rescue an unknown command, --versions is not taken for --version, and
    // --version allows no further argument.
    for (const char* arguments : {"", "bogus", "bogus --help", "--versions", "--version extra"}) {
        Result run = Norvo(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_EQ(run.out, "") << arguments;
        EXPECT_NE(run.err.find("usage: norvo"), std::string::npos) << arguments;
    }
}

} // namespace
