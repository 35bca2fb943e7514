// The store as SQLite's file layer sees it: whether a commit waits for the disk, and what a full
// disk makes of a change. A file layer over the default one counts the syncs of the write-ahead log
// and fails chosen calls as a full disk fails them.

#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "tests/common/TestSupport.h"

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <sqlite3.h>
#include <utility>

using namespace platform;
using testing_support::Bytes;

namespace {

/// Which file of a store a call goes to.
enum class FileKind { Store, Log, Other };

/// SQLite's default file layer for its lifetime, passing every call to the one it replaces. Files
/// opened through it must be closed before it goes: declare it before the stores.
class ShimVfs {
public:
    /// A call made to fail: SQLite's result and the system error behind it.
    struct Failure {
        FileKind file = FileKind::Log;
        int rc = SQLITE_OK; // SQLITE_OK: the call is made
        int error = 0;
    };

    ShimVfs() {
        s_current = this;
        m_real = sqlite3_vfs_find(nullptr);
        m_vfs = *m_real;
        m_vfs.zName = "norvo-test-shim";
        m_vfs.xOpen = &ShimVfs::Open;
        sqlite3_vfs_register(&m_vfs, 1);
    }
    ShimVfs(const ShimVfs&) = delete;
    ShimVfs& operator=(const ShimVfs&) = delete;
    ~ShimVfs() {
        sqlite3_vfs_unregister(&m_vfs);
        s_current = nullptr;
    }

    int logSyncs = 0;
    Failure write, shmMap;

private:
    struct Methods {
        sqlite3_io_methods methods; // first: a file's pMethods points here
        const sqlite3_io_methods* real;
        FileKind kind;
    };

    static const Methods& Of(sqlite3_file* file) { return *reinterpret_cast<const Methods*>(file->pMethods); }

    /// The result of a call `failure` makes fail on `file`, or SQLITE_OK.
    static int Fails(const Failure& failure, sqlite3_file* file) {
        if (failure.rc == SQLITE_OK || Of(file).kind != failure.file)
            return SQLITE_OK;
        errno = failure.error;
        return failure.rc;
    }

    static int Open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* outFlags) {
        ShimVfs& self = *s_current;
        int rc = self.m_real->xOpen(self.m_real, name, file, flags, outFlags);
        if (rc != SQLITE_OK || !file->pMethods)
            return rc;
        FileKind kind = (flags & SQLITE_OPEN_WAL)       ? FileKind::Log
                        : (flags & SQLITE_OPEN_MAIN_DB) ? FileKind::Store
                                                        : FileKind::Other;
        std::unique_ptr<Methods>& methods = self.m_methods[{file->pMethods, kind}];
        if (!methods) {
            methods = std::make_unique<Methods>(Methods{*file->pMethods, file->pMethods, kind});
            methods->methods.xWrite = &ShimVfs::Write;
            methods->methods.xSync = &ShimVfs::Sync;
            if (methods->methods.iVersion >= 2 && methods->methods.xShmMap)
                methods->methods.xShmMap = &ShimVfs::ShmMap;
        }
        file->pMethods = &methods->methods;
        return rc;
    }
    static int Write(sqlite3_file* file, const void* data, int amount, sqlite3_int64 offset) {
        if (int rc = Fails(s_current->write, file))
            return rc;
        return Of(file).real->xWrite(file, data, amount, offset);
    }
    static int Sync(sqlite3_file* file, int flags) {
        if (Of(file).kind == FileKind::Log)
            ++s_current->logSyncs;
        return Of(file).real->xSync(file, flags);
    }
    static int ShmMap(sqlite3_file* file, int page, int size, int extend, void volatile** memory) {
        if (int rc = Fails(s_current->shmMap, file))
            return rc;
        return Of(file).real->xShmMap(file, page, size, extend, memory);
    }

    static inline ShimVfs* s_current = nullptr;
    sqlite3_vfs* m_real = nullptr;
    sqlite3_vfs m_vfs{};
    std::map<std::pair<const sqlite3_io_methods*, FileKind>, std::unique_ptr<Methods>> m_methods;
};

constexpr char kKey[] = "Software\\Test";

class StoreFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_registry = OpenSqliteRegistry(m_path, &error);
        ASSERT_TRUE(m_registry) << error;
        ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &m_key, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(Set("v", "old"), ERROR_SUCCESS);
    }
    void TearDown() override {
        if (m_key)
            m_registry->CloseKey(m_key);
        m_registry.reset();
    }

    LONG Set(std::string_view name, std::string_view text) {
        std::vector<std::uint8_t> bytes = Bytes(text);
        return m_registry->SetValue(m_key, name, REG_SZ, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    std::string Value(std::string_view name) {
        std::uint8_t data[64];
        DWORD size = sizeof data;
        if (m_registry->QueryValue(m_key, name, nullptr, data, &size) != ERROR_SUCCESS)
            return "(none)";
        return std::string(reinterpret_cast<char*>(data), size);
    }

    ShimVfs m_vfs; // before the store: it outlives the store's files
    testing_support::TempDir m_dir;
    std::string m_path = m_dir.File("store.db");
    std::unique_ptr<Registry> m_registry;
    HKEY m_key = 0;
};

// A commit is on the disk when the call returns: the log is synced at every commit, however the
// change lands (a single change, a transaction, the end of a hold).
TEST_F(StoreFaultTest, EveryCommitOfAWritingConnectionSyncsTheLog) {
    ASSERT_EQ(Set("warm", "up"), ERROR_SUCCESS); // a new log syncs its header whatever the setting
    const std::pair<const char*, std::function<LONG(int)>> ways[] = {
        {"a single change", [&](int round) { return Set("v", std::to_string(round)); }},
        {"a transaction",
         [&](int round) {
             return m_registry->Atomically([&] {
                 LONG rc = Set("v", std::to_string(round));
                 return rc == ERROR_SUCCESS ? Set("w", std::to_string(round)) : rc;
             });
         }},
        {"the end of a hold",
         [&](int round) {
             StoreHold hold(*m_registry);
             LONG rc = Set("v", std::to_string(round));
             return rc == ERROR_SUCCESS ? hold.End() : rc;
         }},
    };
    int round = 0;
    for (const auto& [way, change] : ways) {
        int before = m_vfs.logSyncs;
        for (int i = 0; i < 3; ++i)
            ASSERT_EQ(change(++round), ERROR_SUCCESS) << way;
        EXPECT_GE(m_vfs.logSyncs - before, 3) << way << ": three commits, each synced";
    }
}

// A full disk is named as such, not as a store that cannot be read or written; what failed to land
// leaves the old value.
TEST_F(StoreFaultTest, AFullDiskIsNamedAndKeepsTheOldValue) {
    EXPECT_EQ(RegistryStatusText(ERROR_DISK_FULL), "no space left on the device");
    struct Case {
        const char* what;
        ShimVfs::Failure failure;
        LONG expected;
    };
    const Case cases[] = {
        // The file layer reports a write that found no space as SQLITE_FULL.
        {"the log cannot grow", {FileKind::Log, SQLITE_FULL, ENOSPC}, ERROR_DISK_FULL},
        {"another I/O error stays one", {FileKind::Log, SQLITE_IOERR_WRITE, EIO}, ERROR_BADDB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_vfs.write = c.failure;
        EXPECT_EQ(Set("v", "single"), c.expected) << "a single change";
        EXPECT_EQ(m_registry->Atomically([&] { return Set("v", "transaction"); }), c.expected) << "a transaction";
        {
            StoreHold hold(*m_registry);
            ASSERT_TRUE(hold.Held());
            EXPECT_EQ(Set("v", "held"), ERROR_SUCCESS) << "lands when the hold ends";
            EXPECT_EQ(hold.End(), c.expected) << "the end of a hold";
        }
        m_vfs.write = {};
        EXPECT_EQ(Value("v"), "old");
    }
}

// Without room for its shared-memory file no connection can read the log: the store cannot be
// opened, and the reason says why. Other failures keep SQLite's words.
TEST_F(StoreFaultTest, ASharedMemoryFileWithoutRoomIsAFullDisk) {
    m_registry.reset();
    m_key = 0;
    struct Case {
        const char* what;
        int rc;
        int error;
        const char* cause;
        LONG status;
    };
    const Case cases[] = {
        {"it cannot grow", SQLITE_IOERR_SHMSIZE, ENOSPC, "no space left on the device", ERROR_DISK_FULL},
        {"it cannot be made", SQLITE_IOERR_SHMOPEN, ENOSPC, "no space left on the device", ERROR_DISK_FULL},
        {"its mapping finds no space", SQLITE_IOERR_SHMMAP, ENOSPC, "no space left on the device", ERROR_DISK_FULL},
        {"its mapping finds no memory", SQLITE_IOERR_SHMMAP, ENOMEM, "disk I/O error", ERROR_BADDB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_vfs.shmMap = {FileKind::Store, c.rc, c.error};
        std::string error;
        EXPECT_EQ(OpenSqliteRegistry(m_path, &error), nullptr);
        EXPECT_EQ(error, "settings store " + m_path + ": cannot read: " + c.cause);

        // A store not made yet, made by the first change.
        std::string later = m_dir.File(std::string("later-") + std::to_string(&c - cases) + ".db");
        std::unique_ptr<Registry> registry = OpenSqliteRegistry(later, &error, StoreMode::CreateOnFirstWrite);
        ASSERT_TRUE(registry) << error;
        HKEY key = 0;
        EXPECT_EQ(registry->CreateKey(HKEY_LOCAL_MACHINE, kKey, "", KEY_ALL_ACCESS, &key, nullptr), c.status);
        m_vfs.shmMap = {};
    }
}

} // namespace
