// The SQLite registry stand-in's own cases: its file (modes, damage, a missing store, two
// processes), its transactions and holds, and its depth rule. What it shares with the Windows
// registry is in the table of RegistryTest.cpp.

#include "tests/platform/RegistryTestFixture.h"

#include "tests/common/FailingRegistry.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace platform;
using registry_table::DeepPath;
using registry_table::kKey;
using registry_table::RegistryTest;
using testing_support::Bytes;
using testing_support::Hex;
using testing_support::TempDir;

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Only the stand-in has transactions: the Windows registry lands each change when its call
// returns, so there nothing is rolled back.
TEST_F(RegistryTest, AFailedTransactionLeavesNothingBehind) {
    LONG status = m_registry->Atomically([&]() -> LONG {
        Set("first", REG_DWORD, Hex("01 00 00 00"));
        HKEY made = 0;
        m_registry->CreateKey(m_key, "Made", "", KEY_ALL_ACCESS, &made, nullptr);
        m_registry->CloseKey(made);
        return ERROR_INVALID_PARAMETER;
    });
    EXPECT_EQ(status, ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(ValueNames().empty());
    HKEY key = 0;
    EXPECT_EQ(m_registry->OpenKey(m_key, "Made", KEY_READ, &key), ERROR_FILE_NOT_FOUND);

    EXPECT_EQ(m_registry->Atomically([&]() { return Set("kept", REG_DWORD, Hex("01 00 00 00")); }), ERROR_SUCCESS);
    EXPECT_EQ(ValueNames(), std::vector<std::string>{"kept"});
}

TEST_F(RegistryTest, StoreFileIsOwnerOnly) {
    struct stat st {};
    ASSERT_EQ(stat(m_path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(RegistryTest, ReadOnlyStoreDeniesWritingOpensAndCreation) {
    ASSERT_EQ(Set("v", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
    std::string error;
    auto readOnly = OpenSqliteRegistry(m_path, &error, StoreMode::ReadOnly);
    ASSERT_TRUE(readOnly) << error;
    HKEY key = 0;
    EXPECT_EQ(readOnly->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_SET_VALUE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(readOnly->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &key, nullptr), ERROR_ACCESS_DENIED);
    ASSERT_EQ(readOnly->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(readOnly->QueryValue(key, "v", nullptr, nullptr, &size), ERROR_SUCCESS);
    readOnly->CloseKey(key);
}

TEST(RegistryFiles, ForeignOrDamagedFilesAreRefusedAndLeftUntouched) {
    TempDir dir;
    std::string valid = dir.File("valid.db");
    {
        std::string error;
        auto registry = OpenSqliteRegistry(valid, &error);
        ASSERT_TRUE(registry) << error;
        HKEY key = 0;
        ASSERT_EQ(registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\Filler", "", KEY_ALL_ACCESS, &key, nullptr),
                  ERROR_SUCCESS);
        std::vector<std::uint8_t> big(3000, 0x5A);
        for (int i = 0; i < 40; ++i)
            registry->SetValue(key, "v" + std::to_string(i), REG_BINARY, big.data(), 3000);
        registry->CloseKey(key);
    }
    // Fold the journal into the file so that the copies below are whole databases.
    {
        std::string error;
        auto registry = OpenSqliteRegistry(valid, &error);
    }
    std::string image = ReadFile(valid);
    ASSERT_GT(image.size(), 8192u);

    std::string foreign = dir.File("foreign.db");
    {
        // An SQLite database of some other program.
        std::string header = ReadFile(valid);
        header.replace(68, 4, std::string("\0\0\0\0", 4)); // application id
        WriteFile(foreign, header);
    }
    std::string newer = image;
    newer[60 + 3] = 9; // user version
    std::string damaged = image;
    for (std::size_t page = 1; page < 6; ++page) // page headers and chain pointers
        for (std::size_t i = 0; i < 12; ++i)
            damaged[page * 4096 + i] = '\x77';

    const struct {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"text file", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software]\r\n", "not a settings store"},
        {"another program's database", ReadFile(foreign), "another program"},
        {"newer schema", newer, "newer version"},
        {"damaged", damaged, "damaged"},
    };
    for (const auto& c : cases) {
        std::string path = dir.File("case.db");
        WriteFile(path, c.bytes);
        std::string error;
        EXPECT_FALSE(OpenSqliteRegistry(path, &error)) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
        EXPECT_EQ(ReadFile(path), c.bytes) << c.what << ": the file was changed";
    }
}

TEST(RegistryFiles, TwoProcessesWritingAtOnceLoseNothing) {
    TempDir dir;
    std::string path = dir.File("shared.db");
    {
        std::string error;
        ASSERT_TRUE(OpenSqliteRegistry(path, &error)) << error;
    }
    std::string writer = testing_support::BinDir() + "/registry_writer";
    constexpr int kCount = 300;
    pid_t children[2];
    const char* prefixes[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0) {
            execl(writer.c_str(), writer.c_str(), path.c_str(), prefixes[i], std::to_string(kCount).c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "writer status " << status;
    }
    std::string error;
    auto registry = OpenSqliteRegistry(path, &error);
    ASSERT_TRUE(registry) << error;
    HKEY key = 0;
    ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "Software\\Shared", KEY_READ, &key), ERROR_SUCCESS);
    for (const char* prefix : prefixes) {
        for (int i = 0; i < kCount; ++i) {
            std::uint8_t data[4] = {};
            DWORD size = 4;
            ASSERT_EQ(registry->QueryValue(key, prefix + std::to_string(i), nullptr, data, &size), ERROR_SUCCESS)
                << prefix << i;
            EXPECT_EQ(data[0], static_cast<std::uint8_t>(i));
        }
    }
    registry->CloseKey(key);
}

// An empty file taken as a new store is made owner-only before anything is written into it.
TEST(RegistryFiles, AnEmptyFileTakenAsAStoreBecomesOwnerOnly) {
    TempDir dir;
    const std::string path = dir.File("empty.db");
    WriteFile(path, "");
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);
    std::string error;
    auto registry = OpenSqliteRegistry(path, &error);
    ASSERT_TRUE(registry) << error;
    HKEY key = 0;
    ASSERT_EQ(registry->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    registry->CloseKey(key);
    for (const std::string& file : {path, path + "-wal"}) {
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

// Keys are at most 512 levels below HKLM, counted from the root whichever key a path starts at;
// a deeper one is refused and nothing of it is made. (The stand-in's own rule: the Windows table's
// root is a scratch key some levels down, and the platform makes at most 32 levels in one call.)
TEST_F(RegistryTest, KeysDeeperThan512LevelsAreRefused) {
    HKEY key = 0;
    bool created = false;
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, DeepPath(kMaxKeyDepth), "", KEY_ALL_ACCESS, &key, &created),
              ERROR_SUCCESS);
    EXPECT_TRUE(created);
    EXPECT_EQ(m_registry->CreateKey(key, "One", "", KEY_ALL_ACCESS, nullptr, nullptr), ERROR_INVALID_PARAMETER);
    HKEY refused = 0;
    EXPECT_EQ(m_registry->CreateKey(key, "One", "", KEY_ALL_ACCESS, &refused, nullptr), ERROR_INVALID_PARAMETER);
    m_registry->CloseKey(key);

    HKEY middle = 0;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, DeepPath(500), KEY_ALL_ACCESS, &middle), ERROR_SUCCESS);
    std::string rest = "New";
    for (int i = 0; i < 12; ++i)
        rest += "\\New";
    EXPECT_EQ(m_registry->CreateKey(middle, rest, "", KEY_ALL_ACCESS, &refused, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_registry->OpenKey(middle, "New", KEY_READ, &refused), ERROR_FILE_NOT_FOUND);
    m_registry->CloseKey(middle);
    EXPECT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, "Other\\" + DeepPath(kMaxKeyDepth), "", KEY_ALL_ACCESS,
                                    &refused, nullptr),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "Other", KEY_READ, &refused), ERROR_FILE_NOT_FOUND);
}

// Any tree that can exist is deleted whole: one of the deepest keys the store makes, and a deeper
// one that an earlier version let in.
TEST_F(RegistryTest, DeepTreesAreDeleted) {
    HKEY key = 0;
    ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, DeepPath(kMaxKeyDepth), "", KEY_ALL_ACCESS, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(m_registry->SetValue(key, "v", REG_DWORD, Hex("01 00 00 00").data(), 4), ERROR_SUCCESS);
    m_registry->CloseKey(key);
    EXPECT_EQ(m_registry->DeleteTree(HKEY_LOCAL_MACHINE, "Software\\L"), ERROR_SUCCESS);
    EXPECT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "Software\\L", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_SUCCESS);
    m_registry->CloseKey(key);

    // 1,500 levels below "Software\Old", written as rows the way the store keeps keys.
    std::string deepest;
    m_registry->CloseKey(m_key);
    m_key = 0;
    m_registry.reset();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
        std::string sql = "PRAGMA foreign_keys=ON; BEGIN;"
                          "INSERT INTO keys(id, parent, name, path) SELECT 1000, id, 'Old', path || '\\Old' FROM keys "
                          "WHERE path = 'HKEY_LOCAL_MACHINE\\Software';";
        deepest = "Software\\Old";
        for (int id = 1001; id <= 2500; ++id) {
            deepest += "\\D";
            sql += "INSERT INTO keys(id, parent, name, path) VALUES(" + std::to_string(id) + ", " +
                   std::to_string(id - 1) + ", 'D', 'HKEY_LOCAL_MACHINE\\" + deepest + "');";
            sql += "INSERT INTO vals(key, name, seq, type, data) VALUES(" + std::to_string(id) +
                   ", 'v', 1, 4, x'01000000');";
        }
        sql += "COMMIT;";
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    }
    std::string error;
    m_registry = OpenSqliteRegistry(m_path, &error);
    ASSERT_TRUE(m_registry) << error;
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, deepest, KEY_READ, &key), ERROR_SUCCESS);
    m_registry->CloseKey(key);
    EXPECT_EQ(m_registry->DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Old"), ERROR_SUCCESS);
    EXPECT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, "Software\\Old", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(m_registry->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &m_key), ERROR_SUCCESS);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_path.c_str(), &db), SQLITE_OK);
    int leftOver = -1;
    sqlite3_exec(
        db,
        "SELECT (SELECT count(*) FROM keys WHERE path LIKE '%\\Old%') + (SELECT count(*) FROM vals WHERE key > 1000)",
        [](void* out, int, char** columns, char**) {
            *static_cast<int*>(out) = std::atoi(columns[0]);
            return 0;
        },
        &leftOver, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(leftOver, 0);
}

// A store that does not exist reads as an empty tree and is made, with its folders, by the first
// change; while it is missing, a store that another process makes is read.
TEST(RegistryFiles, AMissingStoreIsMadeByTheFirstChangeOnly) {
    TempDir dir;
    const std::string path = dir.File("new/sub/registry.db");
    std::string error;
    auto registry = OpenSqliteRegistry(path, &error, StoreMode::CreateOnFirstWrite);
    ASSERT_TRUE(registry) << error;
    HKEY key = 0;
    std::string name;
    DWORD size = 0;
    EXPECT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "Software", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "Software", KEY_ALL_ACCESS, &key), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "", KEY_READ, &key), ERROR_SUCCESS);
    EXPECT_EQ(registry->EnumKey(key, 0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(registry->EnumValue(key, 0, &name, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(registry->QueryValue(key, "v", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry->QueryClass(key, &name), ERROR_SUCCESS);
    EXPECT_EQ(registry->DeleteTree(HKEY_LOCAL_MACHINE, "Software"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(registry->EnumKey(HKEY_LOCAL_MACHINE, 0, &name), ERROR_NO_MORE_ITEMS);
    EXPECT_TRUE(registry->Writable());
    EXPECT_FALSE(Exists(dir.File("new"))) << "a read made the store";

    // Made elsewhere meanwhile: read as it is.
    const std::string shared = dir.File("shared.db");
    auto reader = OpenSqliteRegistry(shared, &error, StoreMode::CreateOnFirstWrite);
    ASSERT_TRUE(reader) << error;
    EXPECT_EQ(reader->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    {
        auto writer = OpenSqliteRegistry(shared, &error);
        ASSERT_TRUE(writer) << error;
        ASSERT_EQ(writer->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
        writer->CloseKey(key);
    }
    ASSERT_EQ(reader->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_SUCCESS);
    reader->CloseKey(key);

    // The first change makes the store, owner-only; the root handle taken before stays usable.
    HKEY root = 0;
    ASSERT_EQ(registry->OpenKey(HKEY_LOCAL_MACHINE, "", KEY_READ, &root), ERROR_SUCCESS);
    ASSERT_EQ(registry->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &key, nullptr), ERROR_SUCCESS);
    registry->CloseKey(key);
    EXPECT_EQ(registry->EnumKey(root, 0, &name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Software");
    registry->CloseKey(root);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(dir.File("new/sub").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The process's store: opened for reading it must exist and is never made; opened for writing it
// is made at once; a library's reads through CurrentRegistry make nothing either.
TEST(RegistryFiles, TheCurrentStoreIsMadeOnlyForWriting) {
    TempDir dir;
    const std::string path = dir.File("typo/sub/registry.db");
    SetRegistryPath(path);
    HKEY key = 0;
    EXPECT_EQ(CurrentRegistry().OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryOpenError(), "");
    EXPECT_EQ(OpenCurrentRegistry(StoreUse::Read), "no settings store at " + path);
    EXPECT_FALSE(Exists(dir.File("typo")));
    EXPECT_EQ(OpenCurrentRegistry(StoreUse::Write), "");
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(OpenCurrentRegistry(StoreUse::Read), "");

    SetRegistryPath(dir.File("other.db"));
    EXPECT_EQ(OpenCurrentRegistry(StoreUse::Write), "");
    EXPECT_TRUE(Exists(dir.File("other.db")));
    SetRegistryPath("");
}

// A hold: another connection's hold waits until it ends and then sees what it wrote; a failed
// step inside takes back only itself; on a read-only store nothing is held and reads go on.
TEST_F(RegistryTest, AHoldSerialisesConnections) {
    std::string error;
    auto other = OpenSqliteRegistry(m_path, &error);
    ASSERT_TRUE(other) << error;
    std::atomic<bool> otherHeld{false};
    std::vector<std::uint8_t> seen;
    std::thread waiter;
    {
        StoreHold hold(*m_registry);
        ASSERT_TRUE(hold.Held());
        ASSERT_EQ(Set("first", REG_DWORD, Hex("01 00 00 00")), ERROR_SUCCESS);
        waiter = std::thread([&] {
            StoreHold second(*other);
            otherHeld = second.Held();
            HKEY key = 0;
            if (other->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key) == ERROR_SUCCESS) {
                seen.resize(4);
                DWORD size = 4;
                if (other->QueryValue(key, "first", nullptr, seen.data(), &size) != ERROR_SUCCESS)
                    seen.clear();
                other->CloseKey(key);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_FALSE(otherHeld) << "the second hold must wait for the first";
        // Inside the hold, a failed step is undone alone; what came before stays.
        EXPECT_EQ(m_registry->Atomically([&]() -> LONG {
            Set("undone", REG_DWORD, Hex("02 00 00 00"));
            return ERROR_INVALID_PARAMETER;
        }),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(hold.End(), ERROR_SUCCESS);
    }
    waiter.join();
    EXPECT_TRUE(otherHeld);
    EXPECT_EQ(seen, Hex("01 00 00 00"));
    EXPECT_EQ(ValueNames(), std::vector<std::string>{"first"});

    auto reader = OpenSqliteRegistry(m_path, &error, StoreMode::ReadOnly);
    ASSERT_TRUE(reader) << error;
    EXPECT_FALSE(reader->Writable());
    StoreHold none(*reader);
    EXPECT_FALSE(none.Held());
    HKEY key = 0;
    EXPECT_EQ(reader->OpenKey(HKEY_LOCAL_MACHINE, kKey, KEY_READ, &key), ERROR_SUCCESS);
    reader->CloseKey(key);
}

} // namespace

// The double that the save tests use to make a store fail as its changes land: whatever way a
// change is made, it fails and leaves the old value.
TEST_F(RegistryTest, FailingRegistryFailsEveryWayAChangeLandsAndKeepsTheOldValue) {
    ASSERT_EQ(Set("v", REG_SZ, Bytes("old")), ERROR_SUCCESS);
    testing_support::FailingRegistry failing(*m_registry);
    failing.FailLanding(ERROR_BADDB);
    const std::vector<std::uint8_t> fresh = Bytes("new");
    auto write = [&] { return failing.SetValue(m_key, "v", REG_SZ, fresh.data(), 3); };

    EXPECT_EQ(write(), ERROR_BADDB) << "a single change";
    EXPECT_EQ(failing.Atomically(write), ERROR_BADDB) << "a transaction";
    {
        StoreHold hold(failing);
        ASSERT_TRUE(hold.Held());
        EXPECT_EQ(failing.Atomically(write), ERROR_SUCCESS) << "inside a hold, the end of the hold fails";
        EXPECT_EQ(hold.End(), ERROR_BADDB);
    }
    DWORD size = 16;
    std::uint8_t data[16];
    ASSERT_EQ(m_registry->QueryValue(m_key, "v", nullptr, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data), size), "old");

    failing.FailLanding(ERROR_SUCCESS);
    EXPECT_EQ(failing.Atomically(write), ERROR_SUCCESS);
}
