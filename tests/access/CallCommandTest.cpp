// `norvo call` as a script runs it: the whole program, on this test's store.

#include "platform/TextEncoding.h"
#include "store/LocalUserRecord.h"
#include "tests/access/AccessTest.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <memory>
#include <sstream>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

using namespace hlp_test;
using testing_support::Bytes;
using testing_support::Hex;

// POSIX leaves this declaration to the program. Call walks the array, which ends with a null
// pointer.
extern char** environ;

namespace {

using Result = testing_support::RunResult;
using testing_support::ReadFile;

// Call starts the built norvo as a process of its own, while the fixture's Get, Put and Export
// functions reach the same store from the test's process. Two calls share nothing but that store,
// so a value set by one and printed by the next has really been stored.
class HlpCallCommand : public AccessTest {
protected:
    /// Runs `norvo --registry STORE call ARGS...` in an isolated installation.
    Result Call(const std::vector<std::string>& args, const std::string& store = "", const std::string& output = "") {
        // An empty store argument means the fixture's registry.db. The --registry option belongs
        // to norvo itself and stands before the word call; what follows that word is for the
        // export.
        std::vector<std::string> argv = {testing_support::BinDir() + "/norvo", "--registry",
                                         store.empty() ? m_dir.File("registry.db") : store, "call"};
        argv.insert(argv.end(), args.begin(), args.end());
        // These settings cut the run off from an installation on the machine. The gateway path
        // does not exist, so an export that tries to start the service fails the same way
        // everywhere, and the process id gives test processes running at once different markers.
        std::vector<std::string> env = {"NORVO_MARKER=norvo-hlp-test-" + std::to_string(getpid()),
                                        "NORVO_CONTROL_PORT=1", "NORVO_GATEWAY=/nonexistent/Zelta.exe",
                                        "NORVO_PHONEBOOK=" + m_dir.File("phonebook"), "ASAN_OPTIONS=detect_leaks=0"};
        // The rest of the environment is passed on, including the locale that decides the
        // terminal's character set. Inherited NORVO_ and ASAN_OPTIONS entries are dropped, because
        // they would otherwise stand beside the fixed ones under the same names.
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            if (!entry.starts_with("NORVO_") && !entry.starts_with("ASAN_OPTIONS="))
                env.push_back(entry);
        }
        return testing_support::RunProgram(argv, m_dir, {env, output});
    }
    /// The KEYWORD=VALUE line of `keyword` in an output, or empty.
    static std::string Line(const std::string& out, const std::string& keyword) {
        // The match starts at the first column and includes the equals sign, so asking for RASCONN
        // does not return the OURRASCONN line. The first match wins.
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);) {
            if (line.starts_with(keyword + "="))
                return line;
        }
        return {};
    }
};

TEST_F(HlpCallCommand, PrintsTheBlockInSlotOrderWithEscapes) {
    // The doubled backslashes are C++ source: the program receives the characters \r\n and turns
    // them into a real line end in the block. In NOTE a pair of backslashes becomes one, and the
    // lone one before x, which starts no known escape, stays as it is.
    Result r = Call(
        {"WiseAddAddress", "CONNECTIONS=1.1.1.1 to 1.1.1.2\\r\\n", "FROMIP=2.2.2.2", "TOIP=2.2.2.3", "NOTE=a\\\\b\\x"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The export appends its FROMIP to TOIP range to CONNECTIONS in place, so the variable keeps
    // its first slot. On output each backslash is doubled, which is why NOTE ends in two
    // backslashes and x although one was given.
    EXPECT_EQ(r.out, "CONNECTIONS=1.1.1.1 to 1.1.1.2\\r\\n2.2.2.2 to 2.2.2.3\\r\\n\n"
                     "FROMIP=2.2.2.2\nTOIP=2.2.2.3\nNOTE=a\\\\b\\\\x\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(HlpCallCommand, KeywordEdgeCasesHoldThroughTheProgram) {
    // Several of these values are ignored on purpose: DNSPORT does not move DNS from port 53, and
    // with PROXYPROXY=B the proxy host and port are not taken over.
    Result set = Call({"WiseSetConfig", "ONLINE=CA", "ENABLEDNS=A", "DNSPORT=99", "WEBPORT=80", "PROXYPROXY=B",
                       "PROXYHHOST=up.example", "PROXYHPORT=3128"});
    ASSERT_EQ(set.status, 0) << set.err;
    const char* any = "0C 00 00 00 41 6E 79 20 61 6C 6C 6F 77 65 64 00";
    // Numbers are little-endian: 50 00 00 00 is WEBPORT 80, 39 02 is 569 and 30 10 is 4144, the
    // ports read back below as MSNPORT and CSPORT. The stored order is web, the online services,
    // then DNS, whatever order the arguments had. DNS without a DNSHOST keeps an empty text of
    // length 1, its ending zero.
    EXPECT_EQ(Get(kResourcesKey, "Resources"),
              Concat({Hex("00 00 00 00 50 00 00 00 50 00 00 00 2C 01 00 00"), Hex(any),
                      Hex("10 00 00 00 39 02 00 00 39 02 00 00 84 03 00 00"), Hex(any),
                      Hex("0F 00 00 00 30 10 00 00 30 10 00 00 84 03 00 00"), Hex(any),
                      Hex("07 00 00 00 35 00 00 00 35 00 00 00 08 00 00 00 01 00 00 00 00")}));
    // With the master proxy off its host is emptied and its port goes to 8080, not to the 3128
    // that was passed.
    EXPECT_EQ(Get(kCacheKey, "MasterProxy"), Sz(""));
    EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(8080));

    Result get = Call({"WiseGetConfig"});
    ASSERT_EQ(get.status, 0) << get.err;
    EXPECT_EQ(Line(get.out, "MSNPORT"), "MSNPORT=569");
    EXPECT_EQ(Line(get.out, "CSPORT"), "CSPORT=4144");
    EXPECT_EQ(Line(get.out, "AOLPORT"), "AOLPORT=0");
    EXPECT_EQ(Line(get.out, "DNSPORT"), "DNSPORT=53");
    EXPECT_EQ(Line(get.out, "WEBPORT"), "WEBPORT=80");
    EXPECT_EQ(Line(get.out, "PROXYPROXY"), "PROXYPROXY=B");
    EXPECT_EQ(Line(get.out, "PROXYHPORT"), "PROXYHPORT=8080");
    // No ENABLECACHE was given, which counts as off, so zero days were stored and are printed. The
    // prefix also pins these two variables to the first two slots.
    EXPECT_TRUE(get.out.starts_with("ENABLECACHE=B\nDAYSCACHED=0\n"));
}

// Input the store could not hold as given is refused: the export's message on stderr, exit status 1,
// the variables printed as they were, and the store exactly as before.
TEST_F(HlpCallCommand, RefusedInputChangesNothingAndExitsOne) {
    // Values already in the store make a partial write visible: the comparison of exports would
    // show a changed day count, address range or user list.
    PutDword(kCacheKey, "DaysCached", 20);
    PutBinary(kSecurityKey, "Default Group", Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 00"));
    // In the first case three values are bad, and DAYSCACHED is reported although it comes last.
    // The order of the checks belongs to the export, not to the arguments, and only the first
    // failure is named.
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"WiseSetConfig", "ENABLECACHE=A", "WEBPORT=99999999999", "FTPPORT=-1", "DAYSCACHED=-5"},
         "Norvo Tamble: DAYSCACHED: \"-5\" is not a number from 0 to 32672, nor -1 (no value). Nothing was "
         "changed.\n"},
        {{"WiseSetConfig", "WEBPORT=99999999999"},
         "Norvo Tamble: WEBPORT: \"99999999999\" is not a number from 0 to 65535. Nothing was changed.\n"},
        {{"WiseSetAddress", "CONNECTIONS=10.0.0.1 to 10.0.0.9\\r\\n999.1.1.1 to banana\\r\\n"},
         "Norvo Tamble: CONNECTIONS: the line \"999.1.1.1 to banana\" is not a range such as 10.0.0.1 to "
         "10.0.0.9. Nothing was changed.\n"},
        {{"WiseAddLocalUser", "LOCALUSER=evil\\r\\nroot", "LOCALUSERPASS=x"},
         "Norvo Tamble: LOCALUSER: \"evil\\r\\nroot\" holds a control character. Nothing was changed.\n"},
        {{"WiseAddLocalUser", "LOCALUSER="}, "Norvo Tamble: LOCALUSER: the user name is empty. Nothing was changed.\n"},
        {{"WiseAddLocalUser", "LOCALUSER=" + std::string(64, 'n')},
         "Norvo Tamble: The user name is too long: at most 63 characters.\n"},
        {{"WiseSetMappings", "MAPPINGS=joey <-- joe!pw@host:0"},
         "Norvo Tamble: MAPPINGS: the line \"joey <-- joe!pw@host:0\" does not end in a port from 1 to 65535. "
         "Nothing was changed.\n"},
    };
    for (const auto& c : cases) {
        // The snapshot is a text export of the whole store, so a change under an unrelated key
        // fails the case too.
        const std::string before = Export();
        Result r = Call(c.args);
        EXPECT_EQ(r.status, 1) << c.args[1];
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(Export(), before) << c.args[1];
        // Index 0 is the export's name and is skipped. The arguments are already written in the
        // escaped form that norvo prints, so they can be compared without conversion, and an added
        // variable such as LOCALUSERLIST would show up as a difference.
        std::string printed;
        for (std::size_t i = 1; i < c.args.size(); ++i)
            printed += c.args[i] + "\n";
        EXPECT_EQ(r.out, printed);
    }
}

// A mistyped store path: a writing export says once that the gateway's configuration is not
// installed and exits 1, and no store (nor its folder) is left behind.
TEST_F(HlpCallCommand, AWriteToAStoreThatIsNotThereSaysSoAndMakesNone) {
    // The folder "new" does not exist either, so a call that creates only the folder is caught as
    // well.
    const std::string store = m_dir.File("new/r.db");
    // WiseAddLocalUser gets no LOCALUSER here, yet the missing configuration is what it reports.
    // The check for the installed key therefore has to come before the complaint about an empty
    // user name.
    for (const char* name : {"WiseSetConfig", "WiseSetAddress", "WiseAddLocalUser"}) {
        Result r = Call({name, "WEBPORT=8080"}, store);
        EXPECT_EQ(r.status, 1) << name;
        EXPECT_EQ(r.err, "Norvo Tamble: " + std::string(name) +
                             ": the gateway's configuration is not installed: the settings store " + store +
                             " has no key HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0. Open the administration "
                             "sheet once to install it (norvo control, or Norvo Gateway in the Control Panel). Nothing "
                             "was changed.\n");
        EXPECT_EQ(r.out, "WEBPORT=8080\n");
        EXPECT_FALSE(std::filesystem::exists(m_dir.File("new"))) << name;
    }
}

TEST_F(HlpCallCommand, ABridgeSurvivesGetThenSetThroughTheProgram) {
    // The length field 05 counts the ending zero byte: four characters of "host" plus one. Leaving
    // out the final 00 would make the record shorter than its own length says.
    const auto stored =
        Concat({Hex("09 00 00 00 28 23 00 00 17 00 00 00 2C 01 00 00 05 00 00 00"), Bytes("host"), Hex("00")});
    PutBinary(kResourcesKey, "Resources", stored);
    Result get = Call({"WiseGetConfig"});
    ASSERT_EQ(get.status, 0);
    // Each printed line goes back as one argument. This works because output and arguments use the
    // same escapes, so a line end inside a value never splits its line.
    std::vector<std::string> args = {"WiseSetConfig"};
    std::istringstream in(get.out);
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    Result set = Call(args);
    ASSERT_EQ(set.status, 0) << set.err;
    EXPECT_EQ(Get(kResourcesKey, "Resources"), stored);
}

TEST_F(HlpCallCommand, AddressMappingAndUserBytes) {
    Result a = Call({"WiseSetAddress", "CONNECTIONS=10.1.1.1 to 10.1.1.9\\r\\n", "SECURITY=CBA"});
    ASSERT_EQ(a.status, 0) << a.err;
    EXPECT_EQ(Get(kSecurityKey, "Default Group"),
              Hex("04 00 00 00 09 01 01 0A 01 01 01 0A 01 00 00 7F 01 00 00 7F FF FF A8 C0 00 00 A8 C0"
                  "FF FF FF 0A 00 00 00 0A"));

    Result m = Call({"WiseSetMappings", "MAPPINGS=joey <-- joe.doe!secret12@mail.isp.co:110\\r\\n"});
    ASSERT_EQ(m.status, 0) << m.err;
    // The stored order differs from the line's: host, port, remote name, password, local name.
    // Each text has a one-byte length and no ending zero, as 0B for the 11 characters of
    // mail.isp.co, and the port is four bytes, 6E 00 00 00 for 110.
    EXPECT_EQ(Get(kPop3Key, "POP3Check"), Hex("0B 6D 61 69 6C 2E 69 73 70 2E 63 6F 6E 00 00 00 07 6A 6F 65 2E 64 6F 65"
                                              "08 73 65 63 72 65 74 31 32 04 6A 6F 65 79"));

    Result u = Call({"WiseAddLocalUser", "LOCALUSER=ann", "LOCALUSERPASS=pw12"});
    ASSERT_EQ(u.status, 0) << u.err;
    // Each name and password is preceded by its length, 03 for ann and 04 for pw12, and a zero
    // length where the next name would start ends the list.
    EXPECT_EQ(Get(kPop3Key, "POP3Config"), Hex("03 61 6E 6E 04 70 77 31 32 00"));
    // LOCALUSERLIST was not passed in; the export adds it to the block with the new user in it.
    EXPECT_EQ(u.out, "LOCALUSER=ann\nLOCALUSERPASS=pw12\nLOCALUSERLIST=ann\\r\\n\n");
}

// The block holds stored (Windows-1252) text: the terminal's UTF-8 is converted on the way in and out,
// and a character the store cannot hold is refused by name before anything is called.
TEST_F(HlpCallCommand, VariablesCrossTheTerminalAsWindows1252) {
    // The arguments below are UTF-8 bytes, so their meaning is only fixed when the terminal's
    // character set is UTF-8 too.
    if (platform::TerminalEncoding() != "UTF-8")
        GTEST_SKIP() << "the locale's character set is " << platform::TerminalEncoding();
    Result u = Call({"WiseAddLocalUser", "LOCALUSER=Jos\xC3\xA9", "LOCALUSERPASS=p\xE2\x82\xAC"});
    ASSERT_EQ(u.status, 0) << u.err;
    // The stored lengths count Windows-1252 bytes, not UTF-8 ones: C3 A9 becomes the single byte
    // E9, giving length 04, and E2 82 AC becomes 80, giving length 02.
    EXPECT_EQ(Get(kPop3Key, "POP3Config"), Hex("04 4A 6F 73 E9 02 70 80 00"));
    EXPECT_EQ(u.out, "LOCALUSER=Jos\xC3\xA9\nLOCALUSERPASS=p\xE2\x82\xAC\nLOCALUSERLIST=Jos\xC3\xA9\\r\\n\n");

    Result refused = Call({"WiseAddLocalUser", "LOCALUSER=\xCE\xA9", "LOCALUSERPASS=x"});
    // Status 2 marks a bad command line, unlike the 1 of an export that refuses its input. The
    // block is not printed either, since no export ran.
    EXPECT_EQ(refused.status, 2);
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err, "norvo: 'LOCALUSER=\xCE\xA9': the character '\xCE\xA9' (U+03A9) cannot be stored: the "
                           "settings hold Windows-1252 (Western European) text\n");
    EXPECT_EQ(Get(kPop3Key, "POP3Config"), Hex("04 4A 6F 73 E9 02 70 80 00"));
}

TEST_F(HlpCallCommand, TheDuplicateUserMessageAndResult) {
    // The duplicate is found in the LOCALUSERLIST the script hands over, and the store is left
    // without any user list.
    Result r = Call({"WiseAddLocalUser", "LOCALUSER=bob", "LOCALUSERLIST=ann\\r\\nbob\\r\\n"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Norvo Tamble: You cannot add a user twice.\n");
    EXPECT_FALSE(Get(kPop3Key, "POP3Config"));
}

TEST_F(HlpCallCommand, ServiceExportsExitZeroAndPrintTheirMessages) {
    // This export reports its failure on stderr only, and the exit status stays 0. A script cannot
    // tell from the status whether the service came up.
    Result r = Call({"RestartService"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "Norvo Tamble: Could not start the service\n");
    Result s = Call({"_StopService@0"});
    EXPECT_EQ(s.status, 0);
    EXPECT_EQ(s.err, ""); // already stopped
    // An export that does not touch the block still has its variables printed back.
    Result w = Call({"_WiseStopService@4", "X=1"});
    EXPECT_EQ(w.status, 0);
    EXPECT_EQ(w.out, "X=1\n");
}

TEST_F(HlpCallCommand, GetCpuTakesTheParameter) {
    // The expected text is only known for a 64-bit x86 kernel, so on other machines the test
    // checks the exit status alone.
    utsname name{};
    uname(&name);
    Result r = Call({"WiseGetCPU", "--param", "PROCESSOR"});
    EXPECT_EQ(r.status, 0);
    if (std::string(name.machine) == "x86_64") {
        EXPECT_EQ(r.out, "PROCESSOR=PENTIUM\n");
    }
    // The parameter names the variable to set. Without one the export sets nothing, and an empty
    // block prints nothing.
    Result none = Call({"WiseGetCPU"});
    EXPECT_EQ(none.out, "");
}

TEST_F(HlpCallCommand, UsageErrorsExitTwo) {
    // The fourth name is a real export of the library, but one for the service console and not for
    // scripts, so call rejects it like an unknown name. The last case is refused for the length of
    // its keyword.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"NoSuchExport"},
        {"GetConfig"},
        {"_ISMQueryServiceInfo@4"},
        {"WiseGetConfig", "NOEQUALS"},
        {"WiseGetConfig", "=x"},
        {"WiseGetCPU", "--param"},
        {"WiseGetCPU", "--param", ""}, // would set the nameless variable "%%"
        {"WiseGetConfig", std::string(62, 'K') + "=x"},
    };
    for (const auto& args : cases) {
        Result r = Call(args);
        // The first case has no arguments, so the label must not index into an empty vector.
        EXPECT_EQ(r.status, 2) << (args.empty() ? "" : args[0]);
        EXPECT_TRUE(r.err.starts_with("norvo: ")) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

TEST_F(HlpCallCommand, AStoreThatCannotBeOpenedFailsWithOneLine) {
    // The file exists and can be read, so the failure comes from its contents and not from a
    // missing path.
    std::ofstream(m_dir.File("bad.db")) << "this is not a settings store, just some text that is long enough";
    Result r = Call({"WiseGetConfig"}, m_dir.File("bad.db"));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.starts_with("norvo: ")) << r.err;
    // Exactly one line feed means one complete line, without a second message from a lower layer.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);
}

// Two scripts adding users at the same time: every call reads the list, adds one and writes it
// back under one hold of the store, so neither loses the other's users.
TEST_F(HlpCallCommand, ScriptsRunningAtOnceKeepEveryUser) {
    constexpr int kEach = 60;
    const std::string program = testing_support::BinDir() + "/hlp_add_users";
    const std::string library = testing_support::BinDir() + "/libNorvoHlp.so";
    const std::string store = m_dir.File("registry.db");
    const std::string count = std::to_string(kEach);
    // Different prefixes keep the two programs' names apart, so 60 users from each must give 120
    // distinct names.
    const char* prefixes[2] = {"a", "b"};
    std::vector<std::unique_ptr<testing_support::RunningProgram>> children;
    // Both programs are started before either is waited for. Waiting inside this loop would run
    // them one after the other and test nothing about sharing the store.
    for (const char* prefix : prefixes)
        children.push_back(std::make_unique<testing_support::RunningProgram>(
            std::vector<std::string>{program, library, store, prefix, count}, m_dir.File("add-users-errors")));
    for (auto& child : children) {
        ASSERT_TRUE(child->Started());
        EXPECT_EQ(child->Wait(), 0) << testing_support::ReadFile(m_dir.File("add-users-errors"));
    }
    auto stored = Get(kPop3Key, "POP3Config");
    ASSERT_TRUE(stored);
    std::vector<std::string> names;
    for (const auto& user : store::DecodeLocalUsers(*stored))
        names.push_back(user.name);
    // The two programs interleave in no fixed order, and std::unique only finds equal neighbours,
    // so the names are sorted first. The size check catches lost users, the unique check repeated
    // ones.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names.size(), 2u * kEach);
    EXPECT_EQ(std::unique(names.begin(), names.end()), names.end());
}

// Texts of the store reach the terminal with their control characters written \xHH.
TEST_F(HlpCallCommand, ControlCharactersOfStoredTextsAreEscaped) {
    // 0x9B is U+203A in the store's code page, a character; 0x9D has no character there and reaches
    // the terminal as the C1 control U+009D.
    PutString(kCacheKey, "MasterProxy",
              "up\x1b]0;owned\x07\x9b\x9d"
              "2J\ttab");
    Result r = Call({"WiseGetConfig"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The character U+203A passes through as its three UTF-8 bytes E2 80 BA, while U+009D is C2 9D
    // in UTF-8 and has each byte escaped. The tab is escaped as well, as \x09.
    EXPECT_EQ(Line(r.out, "PROXYHHOST"), "PROXYHHOST=up\\x1b]0;owned\\x07\xE2\x80\xBA\\xc2\\x9d2J\\x09tab");
}

// A result that never reached standard output is a failure, reported on stderr.
TEST_F(HlpCallCommand, AnUnwritableStandardOutputFails) {
    // On Linux /dev/full accepts being opened and fails each write with "no space left", which
    // stands in for a full disk.
    if (access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full on this machine";
    Result r = Call({"WiseGetCPU", "--param", "PROCESSOR", "X=1"}, "", "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: cannot write to standard output\n");
}

// A store that cannot be written: one warning before the export runs, then the export fails as its write does.
TEST_F(HlpCallCommand, AReadOnlyStoreIsNamedOnce) {
    const std::string store = m_dir.File("registry.db");
    const std::string out = m_dir.File("out"), err = m_dir.File("err");
    // As root, the call runs as an ordinary user, from a copy of the build that user may reach.
    const std::string bin = geteuid() == 0 ? testing_support::CopyBuildForOtherUsers(m_dir, {"norvo"})
                                           : testing_support::BinDir();
    std::string command = "'" + bin + "/norvo' --registry '" + store + "' call WiseAddLocalUser LOCALUSER=ann >'" +
                          out + "' 2>'" + err + "'";
    // Stays -1 unless the child exits normally, so a crash or a signal cannot pass for exit status
    // 1.
    int status = -1;
    if (geteuid() == 0) {
        // Root writes whatever the mode says: run the call as an ordinary user who may only read.
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::all, std::filesystem::perm_options::add);
        // The two companion files can exist beside the store and are made read-only for others as
        // well. A chmod on one that is absent fails without consequence.
        for (const char* file : {"registry.db", "registry.db-wal", "registry.db-shm"})
            chmod(m_dir.File(file).c_str(), 0644);
        // The output files are created here by root and opened to everyone below, so the shell of
        // the ordinary user can redirect into them.
        std::ofstream(out).flush();
        std::ofstream(err).flush();
        chmod(out.c_str(), 0666);
        chmod(err.c_str(), 0666);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to be changed first: after setuid the process no longer has the right
            // to change it. Status 126 is also what a shell returns for a program it may not
            // execute, so both situations end in the skip below.
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(126);
            execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            // _exit leaves without running the exit handlers or flushing the buffers that the
            // child copied from the test program.
            _exit(127);
        }
        int raw = 0;
        ASSERT_EQ(waitpid(child, &raw, 0), child);
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        if (status == 126)
            GTEST_SKIP() << "an ordinary user cannot run the build's norvo here (no such user, or the build "
                            "lies in a folder closed to other users)";
    } else {
        chmod(store.c_str(), 0444);
        // std::system returns a wait status just like waitpid, so it is unpacked with the same
        // macros.
        int raw = std::system(command.c_str());
        status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    std::string errText = ReadFile(err);
    // The write that did not land fails the export, after the host's one warning.
    EXPECT_EQ(status, 1) << errText;
    EXPECT_EQ(errText, "norvo: warning: the settings store " + store +
                           " cannot be written; changes will not be saved\n"
                           "Norvo Tamble: WiseAddLocalUser: the settings store " + store +
                           " could not be written (access denied). Nothing was changed.\n");
    // A failed write leaves the block as the script passed it: no LOCALUSERLIST is added that
    // would claim the user was stored.
    EXPECT_EQ(ReadFile(out), "LOCALUSER=ann\n");
    EXPECT_FALSE(Get(kPop3Key, "POP3Config"));
}

} // namespace
