// Which settings store `norvo` opens, and how: a command that only reads never makes a store (a
// mistyped path must not quietly become a new, empty one); a command that writes makes the store
// and its folders; a store in a folder that cannot be written is still read.

#include "access/InstallerVariableBlock.h"
#include "platform/Registry.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;
using testing_support::Hex;
using testing_support::TempDir;

namespace {

using Result = testing_support::RunResult;

bool Exists(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0;
}

std::vector<std::string> FolderContents(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class StoreOpeningTest : public ::testing::Test {
protected:
    /// Runs `norvo ARGUMENTS` in an isolated installation, its default store below this test's
    /// folder; `asUser` runs it as the given command prefix (an ordinary user).
    Result Norvo(const std::string& arguments, const std::string& asUser = "") {
        std::string command =
            "env -u NORVO_REGISTRY HOME='" + m_dir.File("home") +
            "' XDG_CONFIG_HOME= NORVO_CONTROL_PORT=1 NORVO_MARKER=norvo-store-test-" + std::to_string(getpid()) +
            " NORVO_GATEWAY=/nonexistent/Zelta.exe ASAN_OPTIONS=detect_leaks=0 " + asUser + "'" +
            (m_bin.empty() ? testing_support::BinDir() : m_bin) + "/norvo' " + arguments + " </dev/null";
        return testing_support::RunShell(command, m_dir);
    }

    TempDir m_dir;
    /// Where the program runs from, when not the build's own folder.
    std::string m_bin;
};

// A mistyped store path: every command that reads the store fails, naming the path, and makes
// nothing; commands that do not use the store make nothing either.
TEST_F(StoreOpeningTest, CommandsThatReadNeverMakeAStore) {
    const std::string store = m_dir.File("typo/sub/registry.db");
    const char* readers[] = {
        "reg query HKLM\\\\Software",
        "reg query HKLM",
        "reg export HKLM",
        "reg delete HKLM\\\\Software\\\\Norvo /f",
        "call WiseGetConfig",
        "call WiseGetAddress",
        "call WiseGetMappings",
        "call WiseGetLocalUserList",
    };
    for (const char* command : readers) {
        Result r = Norvo("--registry '" + store + "' " + command);
        EXPECT_EQ(r.status, 1) << command;
        EXPECT_EQ(r.out, "") << command;
        EXPECT_EQ(r.err, "norvo: no settings store at " + store + "\n") << command;
    }
    // The default store alike.
    Result r = Norvo("reg query HKLM");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "norvo: no settings store at " + m_dir.File("home") + "/.config/norvo/registry.db\n");

    const char* others[] = {"cache hash abc",
                            "service state",
                            "gateway stat",
                            "ism query",
                            "ism info here",
                            "call WiseGetCPU --param CPU",
                            "call WiseAddAddress CONNECTIONS="};
    for (const char* command : others) {
        r = Norvo("--registry '" + store + "' " + command);
        EXPECT_EQ(r.err.find("settings store"), std::string::npos) << command << ": " << r.err;
    }
    EXPECT_FALSE(Exists(m_dir.File("typo")));
    EXPECT_FALSE(Exists(m_dir.File("home")));
}

// Commands that write make the store, owner-only, and the folders it lies in. A script's write
// needs an installed configuration: on a store that is not there it says so and makes nothing.
TEST_F(StoreOpeningTest, CommandsThatWriteMakeTheStore) {
    const std::string file = m_dir.File("in.reg");
    std::ofstream(file) << "REGEDIT4\r\n\r\n[HKLM\\Software\\I]\r\n\"v\"=\"x\"\r\n";
    const struct {
        const char* folder;
        std::string command;
    } cases[] = {
        {"a", "reg add HKLM\\\\Software\\\\P /v n /d x"},
        {"b", "reg import '" + file + "'"},
    };
    for (const auto& c : cases) {
        const std::string store = m_dir.File(std::string(c.folder) + "/sub/registry.db");
        Result r = Norvo("--registry '" + store + "' " + c.command);
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
        struct stat st {};
        ASSERT_EQ(stat(store.c_str(), &st), 0) << c.command;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << c.command;
        ASSERT_EQ(stat(m_dir.File(std::string(c.folder) + "/sub").c_str(), &st), 0) << c.command;
        EXPECT_EQ(st.st_mode & 0777, 0700u) << c.command;
        r = Norvo("--registry '" + store + "' reg query HKLM");
        EXPECT_EQ(r.status, 0) << c.command << ": " << r.err;
    }

    const std::string store = m_dir.File("c/sub/registry.db");
    Result r = Norvo("--registry '" + store + "' call WiseAddLocalUser LOCALUSER=ann LOCALUSERPASS=pw");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("the gateway's configuration is not installed"), std::string::npos) << r.err;
    EXPECT_FALSE(Exists(m_dir.File("c")));
}

// An empty store path is no path: a usage error, and the default store is not touched.
TEST_F(StoreOpeningTest, AnEmptyStorePathIsAUsageError) {
    for (const char* arguments : {"--registry '' reg query HKLM", "--registry= reg add HKLM\\\\Software\\\\X",
                                  "--registry '' call WiseGetConfig", "--registry ''"}) {
        Result r = Norvo(arguments);
        EXPECT_EQ(r.status, 2) << arguments;
        EXPECT_EQ(r.out, "") << arguments;
        EXPECT_EQ(r.err, "norvo: --registry needs a PATH, not an empty one\n") << arguments;
    }
    EXPECT_FALSE(Exists(m_dir.File("home")));
}

// NorvoHlp, loaded by a host that hands it a store path, reads without making the store; a write
// on a store that holds no configuration is refused and makes none either.
TEST_F(StoreOpeningTest, TheScriptLibraryReadsWithoutMakingTheStore) {
    const std::string store = m_dir.File("typo/registry.db");
    const std::string library = testing_support::BinDir() + "/libNorvoHlp.so";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("NORVO_REGISTRY", store.c_str(), 1);
        void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            _exit(10);
        using Export = int (*)(hlp::InstallerVariableBlock*);
        auto get = reinterpret_cast<Export>(dlsym(handle, "WiseGetConfig"));
        auto add = reinterpret_cast<Export>(dlsym(handle, "WiseAddLocalUser"));
        if (!get || !add)
            _exit(11);
        std::vector<char> names(64 * 64, 0), values(std::size_t{64} * 16384, 0);
        hlp::InstallerVariableBlock block{};
        block.maxVariables = 64;
        block.nameSlotWidth = 64;
        block.valueSlotWidth = 16384;
        block.nameTable = names.data();
        block.valueTable = values.data();
        get(&block);
        if (Exists(store))
            _exit(12);
        block.variableCount = 2;
        std::memcpy(names.data(), "%LOCALUSER%", 12);
        std::memcpy(names.data() + 64, "%LOCALUSERPASS%", 16);
        std::memcpy(values.data(), "ann", 4);
        std::memcpy(values.data() + 16384, "pw", 3);
        add(&block);
        _exit(Exists(store) ? 13 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 12) << "reading made the store";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: not loaded, 11: exports missing, 13: a refused write made a store";
}

// A store in a folder its reader cannot write (SQLite cannot make the files it keeps beside the
// store there) is read: with no write-ahead log beside it, and with one that holds the latest
// change. Writing it fails, naming the store. Run as an ordinary user: root writes whatever the
// modes say.
TEST_F(StoreOpeningTest, AStoreInAReadOnlyFolderIsRead) {
    const testing_support::OrdinaryUser ordinary = testing_support::PrepareOrdinaryUser(m_dir, {"norvo"});
    if (!ordinary.skip.empty())
        GTEST_SKIP() << ordinary.skip;
    const std::string asUser = ordinary.prefix;
    const uid_t user = ordinary.id;
    m_bin = ordinary.bin;
    if (!asUser.empty()) {
        Result probe = Norvo("--version", asUser);
        if (probe.status != 0)
            GTEST_SKIP() << "an ordinary user cannot run a copy of norvo here: " << probe.err;
    }
    const std::string folder = m_dir.File("ro");
    const std::string store = folder + "/registry.db";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    {
        std::string error;
        auto registry = OpenSqliteRegistry(store, &error);
        ASSERT_TRUE(registry) << error;
        HKEY key = 0;
        ASSERT_EQ(registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\P", "", KEY_ALL_ACCESS, &key, nullptr),
                  ERROR_SUCCESS);
        registry->SetValue(key, "n", REG_SZ, Hex("61 00").data(), 2);
        registry->CloseKey(key);
    }
    ASSERT_EQ(chown(folder.c_str(), user, user), 0);
    ASSERT_EQ(chown(store.c_str(), user, user), 0);
    ASSERT_EQ(FolderContents(folder), std::vector<std::string>{"registry.db"});
    const std::string given = "--registry '" + store + "' ";
    const std::string query = given + "reg query HKLM\\\\Software\\\\P";
    const std::string refused = "norvo: the settings store " + store + " cannot be written; nothing was changed\n";

    for (mode_t fileMode : {0600, 0400}) {
        SCOPED_TRACE("store file mode " + std::to_string(fileMode));
        ASSERT_EQ(chmod(store.c_str(), fileMode), 0);
        ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
        Result r = Norvo(query, asUser);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\P\n    n    REG_SZ    a\n\n");
        r = Norvo(given + "reg export HKLM\\\\Software", asUser);
        EXPECT_EQ(r.status, 0) << r.err;
        r = Norvo(given + "call WiseGetConfig", asUser);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const char* write : {"reg add HKLM\\\\Software\\\\P /v m /d b", "reg delete HKLM\\\\Software\\\\P /f"}) {
            r = Norvo(given + write, asUser);
            EXPECT_EQ(r.status, 1) << write;
            EXPECT_EQ(r.err, refused) << write;
        }
        EXPECT_EQ(FolderContents(folder), std::vector<std::string>{"registry.db"});
        ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
    }

    // The folder made read-only while a writer keeps its log: the log's latest change is read.
    ASSERT_EQ(chmod(store.c_str(), 0600), 0);
    std::string error;
    auto writer = OpenSqliteRegistry(store, &error);
    ASSERT_TRUE(writer) << error;
    HKEY key = 0;
    ASSERT_EQ(writer->OpenKey(HKEY_LOCAL_MACHINE, "Software\\P", KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
    ASSERT_EQ(writer->SetValue(key, "n", REG_SZ, Hex("7a 00").data(), 2), ERROR_SUCCESS);
    writer->CloseKey(key);
    ASSERT_TRUE(Exists(store + "-wal"));
    for (const char* side : {"-wal", "-shm"})
        ASSERT_EQ(chown((store + side).c_str(), user, user), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    Result r = Norvo(query, asUser);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "HKEY_LOCAL_MACHINE\\Software\\P\n    n    REG_SZ    z\n\n");
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
}

} // namespace
