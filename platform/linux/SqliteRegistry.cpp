// The registry stand-in over one SQLite file.
//
// Keys are rows holding their full path (compared case-insensitively, as the platform compares
// key names), so opening a key of any depth is one indexed lookup. Values keep their type, their
// exact bytes and an insertion sequence number, which gives the platform's value order. Each
// change is one statement or one IMMEDIATE transaction; WAL and a busy timeout let the sheet,
// scripts and the gateway share the file. A connection that writes syncs the log at every commit
// (synchronous=FULL): what the sheet or a script was told is saved survives a power loss. Every
// change is also recorded, as it is made, for the store's history (StoreHistory.cpp), which lands
// in the same transaction.
//
// A listing by index (EnumKey, EnumValue) keeps what it read for the next index, as long as the
// store has not changed since, through this connection or any other; a whole listing is one pass.

#include "platform/Registry.h"

#include "platform/History.h"
#include "platform/RegFile.h"
#include "platform/WriterScope.h"
#include "platform/linux/StoreHistory.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

constexpr int kApplicationId = 0x4E52564F; // "NRVO"
// 2: the history of changes (StoreHistory.cpp) beside the tree.
constexpr int kSchemaVersion = store_history::kSchemaVersion;
constexpr int kBusyTimeoutMs = 10000;
constexpr char kRootPath[] = "HKEY_LOCAL_MACHINE";
// Access bits that change the tree: KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE,
// WRITE_DAC, WRITE_OWNER.
constexpr REGSAM kWriteBits = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;
// Values are listed in batches of at most this many rows and (beyond the first row) bytes.
constexpr std::size_t kValueBatchRows = 256;
constexpr std::size_t kValueBatchBytes = 1u << 20;

constexpr char kSchema[] = R"sql(
CREATE TABLE keys(
    id     INTEGER PRIMARY KEY,
    parent INTEGER REFERENCES keys(id) ON DELETE CASCADE,
    name   TEXT NOT NULL,
    path   TEXT NOT NULL UNIQUE COLLATE NOCASE,
    class  TEXT NOT NULL DEFAULT ''
);
CREATE INDEX keys_parent ON keys(parent);
CREATE TABLE vals(
    key  INTEGER NOT NULL REFERENCES keys(id) ON DELETE CASCADE,
    name TEXT NOT NULL COLLATE NOCASE,
    seq  INTEGER NOT NULL,
    type INTEGER NOT NULL,
    data BLOB NOT NULL,
    PRIMARY KEY(key, name)
) WITHOUT ROWID;
CREATE INDEX vals_order ON vals(key, seq);
INSERT INTO keys(id, parent, name, path) VALUES(1, NULL, 'HKEY_LOCAL_MACHINE', 'HKEY_LOCAL_MACHINE');
)sql";

/// Whether SQLite failed for want of space: a full disk (or quota), or a shared-memory file that
/// cannot be made or grown, without which no connection can read the log.
bool OutOfSpace(int rc, sqlite3* db) {
    if ((rc & 0xFF) == SQLITE_FULL || rc == SQLITE_IOERR_SHMOPEN || rc == SQLITE_IOERR_SHMSIZE)
        return true;
    if ((rc & 0xFF) != SQLITE_IOERR || !db)
        return false;
    int error = sqlite3_system_errno(db);
    return error == ENOSPC || error == EDQUOT;
}

/// The cause of a failure for a message: "no space left on the device" where that is the cause
/// (SQLite says "disk I/O error" for the shared-memory file), else SQLite's own words.
std::string Cause(int rc, sqlite3* db) {
    if (OutOfSpace(rc, db))
        return RegistryStatusText(ERROR_DISK_FULL);
    return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

/// The platform's status for an SQLite result; `db` tells the system error behind an I/O error.
LONG FromSqlite(int rc, sqlite3* db = nullptr) {
    if (OutOfSpace(rc, db))
        return ERROR_DISK_FULL;
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return ERROR_SUCCESS;
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return ERROR_ACCESS_DENIED;
    case SQLITE_NOMEM:
        return ERROR_OUTOFMEMORY;
    case SQLITE_CONSTRAINT:
        return ERROR_KEY_DELETED; // the only constraint a value write can break: its key is gone
    default:
        return ERROR_BADDB;
    }
}

/// A prepared statement that resets itself for the next use.
class Statement {
public:
    Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(m_stmt); }

    bool Prepare(sqlite3* db, const char* sql) {
        return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr) == SQLITE_OK;
    }

    /// Binds in order; resets the statement first. Texts and blobs are bound without a copy:
    /// every caller steps and resets the statement while the arguments are alive.
    template <class... Args> Statement& Bind(const Args&... args) {
        sqlite3_reset(m_stmt);
        int index = 1;
        (BindOne(index++, args), ...);
        return *this;
    }
    int Step() { return sqlite3_step(m_stmt); }
    /// Steps a statement that returns no rows and resets it.
    int Run() {
        int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        return rc == SQLITE_ROW ? SQLITE_DONE : rc;
    }
    void Reset() { sqlite3_reset(m_stmt); }
    sqlite3_int64 Int(int col) const { return sqlite3_column_int64(m_stmt, col); }
    std::string_view Text(int col) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
        return p ? std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)))
                 : std::string_view();
    }
    const std::uint8_t* Blob(int col) const {
        return static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, col));
    }
    DWORD Bytes(int col) const { return static_cast<DWORD>(sqlite3_column_bytes(m_stmt, col)); }

private:
    struct BlobArg {
        const std::uint8_t* data;
        DWORD size;
    };
    void BindOne(int i, sqlite3_int64 v) { sqlite3_bind_int64(m_stmt, i, v); }
    void BindOne(int i, std::string_view v) {
        sqlite3_bind_text(m_stmt, i, v.data() ? v.data() : "", static_cast<int>(v.size()), SQLITE_STATIC);
    }
    void BindOne(int i, const std::string& v) { BindOne(i, std::string_view(v)); }
    void BindOne(int i, BlobArg v) {
        if (v.size == 0)
            sqlite3_bind_zeroblob(m_stmt, i, 0); // a null pointer would store NULL, not an empty value
        else
            sqlite3_bind_blob(m_stmt, i, v.data, static_cast<int>(v.size), SQLITE_STATIC);
    }

public:
    static BlobArg Bytes(const std::uint8_t* data, DWORD size) { return {data, size}; }

private:
    sqlite3_stmt* m_stmt = nullptr;
};

int Pragma(sqlite3* db, const char* sql, int* value) {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW && value)
            *value = sqlite3_column_int(stmt, 0);
        rc = (rc == SQLITE_ROW || rc == SQLITE_DONE) ? SQLITE_OK : rc;
    }
    sqlite3_finalize(stmt);
    return rc;
}

bool Exists(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool MakeParentDirs(const std::string& path) {
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (path[i] != '/')
            continue;
        std::string dir = path.substr(0, i);
        if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

bool FolderWritable(const std::string& path) {
    std::size_t slash = path.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return access(folder.c_str(), W_OK) == 0;
}

/// The store's path as an SQLite file URI, absolute, with every byte that a URI reserves escaped.
std::string FileUri(const std::string& path) {
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        char* cwd = getcwd(nullptr, 0);
        absolute = std::string(cwd ? cwd : ".") + "/" + path;
        std::free(cwd);
    }
    std::size_t slashes = absolute.find_first_not_of('/');
    absolute.erase(0, slashes == std::string::npos ? absolute.size() - 1 : slashes - 1); // "//x" would name a host
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string uri = "file:";
    for (unsigned char c : absolute) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr("/._~-", c)) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += kDigits[c >> 4];
            uri += kDigits[c & 0xF];
        }
    }
    return uri;
}

/// Whether SQLite failed for want of writing beside the store (its log index), as it does in a
/// folder it cannot write.
bool CannotWriteBeside(int rc) {
    return (rc & 0xFF) == SQLITE_READONLY || (rc & 0xFF) == SQLITE_CANTOPEN;
}

int ReadHeader(sqlite3* db, int* appId, int* version, int* tables) {
    int rc = Pragma(db, "PRAGMA application_id", appId);
    if (rc == SQLITE_OK)
        rc = Pragma(db, "PRAGMA user_version", version);
    if (rc == SQLITE_OK)
        rc = Pragma(db, "SELECT count(*) FROM sqlite_schema", tables);
    return rc;
}

/// Opens the database of the store at `path`: creates it (owner-only) when it does not exist and
/// `mode` allows, initialises an empty file, checks that it is a sound store of this program. A
/// store whose file or folder cannot be written is opened read-only. False with a reason.
bool OpenDatabase(const std::string& path, StoreMode mode, sqlite3** result, bool* readOnlyResult, std::string* why,
                  LONG* status = nullptr) {
    if (status)
        *status = ERROR_BADDB;
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return *why = "not a regular file", false;
    // SQLite writes beside the store (the write-ahead log and its index) before it can change it;
    // in a folder it cannot write, the store can only be read.
    bool readOnly =
        mode == StoreMode::ReadOnly || mode == StoreMode::Inspect ||
        (exists && (access(path.c_str(), W_OK) != 0 || !FolderWritable(path)));
    if (!exists) {
        if (readOnly)
            return *why = "does not exist", false;
        // Created owner-only before SQLite sees it: the store holds passwords in clear, and
        // SQLite gives its journal files the same permissions.
        if (!MakeParentDirs(path))
            return *why = std::string("cannot create its folder: ") + std::strerror(errno), false;
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return *why = std::string("cannot create: ") + std::strerror(errno), false;
        if (fd >= 0)
            close(fd);
    }

    struct Connection {
        sqlite3* db = nullptr;
        ~Connection() { sqlite3_close_v2(db); }
    } c;
    auto noteSpace = [&](int rc) {
        if (status && OutOfSpace(rc, c.db))
            *status = ERROR_DISK_FULL;
    };
    auto connect = [&](bool immutable) {
        sqlite3_close_v2(c.db);
        c.db = nullptr;
        int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
        std::string name = immutable ? FileUri(path) + "?immutable=1" : path;
        int rc = sqlite3_open_v2(name.c_str(), &c.db, flags | (immutable ? SQLITE_OPEN_URI : 0), nullptr);
        if (rc != SQLITE_OK) {
            *why = "cannot open: " + Cause(rc, c.db);
            noteSpace(rc);
        } else {
            // The extended codes tell a shared-memory file that cannot grow from other I/O errors.
            sqlite3_extended_result_codes(c.db, 1);
            sqlite3_busy_timeout(c.db, kBusyTimeoutMs);
        }
        return rc;
    };
    // A reader of the log makes its -wal and -shm files when no one else has the store open; an
    // inspection of a store without a log reads the file as it stands instead.
    if (connect(mode == StoreMode::Inspect && !Exists(path + "-wal")) != SQLITE_OK)
        return false;

    int appId = 0, version = 0, tables = 0;
    int rc = ReadHeader(c.db, &appId, &version, &tables);
    // Read-only, SQLite still needs the log's index beside the store, which it cannot make here.
    // Without a log the file alone is the whole store, and it can be read as one that never changes;
    // with a log, the file alone would miss what the log holds.
    if (readOnly && CannotWriteBeside(rc) && !Exists(path + "-wal")) {
        if (connect(true) != SQLITE_OK)
            return false;
        rc = ReadHeader(c.db, &appId, &version, &tables);
    }
    if ((rc & 0xFF) == SQLITE_NOTADB)
        return *why = "not a settings store (not an SQLite database); left untouched", false;
    if ((rc & 0xFF) == SQLITE_CORRUPT)
        return *why = "the database is damaged; left untouched", false;
    if (rc != SQLITE_OK) {
        noteSpace(rc);
        return *why = "cannot read: " + Cause(rc, c.db), false;
    }

    if (appId == 0 && tables == 0) {
        if (readOnly)
            return *why = "is empty and cannot be written", false;
        // An empty file taken as a new store is made owner-only before anything goes into it, as
        // a new file is; SQLite then gives its journal files the same permissions.
        if (exists && chmod(path.c_str(), 0600) != 0)
            return *why = std::string("cannot make it owner-only: ") + std::strerror(errno), false;
        std::string init = "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; " + std::string(kSchema) +
                           store_history::kHistorySchema +
                           "PRAGMA application_id=" + std::to_string(kApplicationId) +
                           "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
        if (int failed = sqlite3_exec(c.db, init.c_str(), nullptr, nullptr, nullptr); failed != SQLITE_OK) {
            noteSpace(failed);
            return *why = "cannot initialise: " + Cause(failed, c.db), false;
        }
    } else if (appId != kApplicationId) {
        return *why = "not a settings store (a database of another program); left untouched", false;
    } else if (version > kSchemaVersion) {
        return *why = "written by a newer version (schema " + std::to_string(version) + ", this program knows " +
                      std::to_string(kSchemaVersion) + "); left untouched",
               false;
    } else {
        int ok = 0;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(c.db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            ok = text && std::strcmp(text, "ok") == 0;
        }
        sqlite3_finalize(stmt);
        if (!ok)
            return *why = "the database is damaged; left untouched", false;
        if (int failed = readOnly ? SQLITE_OK : sqlite3_exec(c.db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
            failed != SQLITE_OK) {
            noteSpace(failed);
            return *why = "cannot open for writing: " + Cause(failed, c.db), false;
        }
    }
    sqlite3_exec(c.db, "PRAGMA foreign_keys=ON", nullptr, nullptr, nullptr);
    // In WAL mode NORMAL syncs only at checkpoints, so a commit could still be lost to a power cut
    // after the caller was told it was saved; FULL syncs the log at every commit.
    if (!readOnly && sqlite3_exec(c.db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return *why = "cannot open for writing: " + Cause(sqlite3_errcode(c.db), c.db), false;
    *result = std::exchange(c.db, nullptr);
    *readOnlyResult = readOnly;
    return true;
}

class SqliteRegistry final : public Registry {
public:
    /// A store that is open (`db`), or with `db` null one that does not exist yet: it reads as an
    /// empty tree and is created by the first change.
    SqliteRegistry(std::string path, sqlite3* db, bool readOnly)
        : m_path(std::move(path)), m_db(db), m_readOnly(readOnly) {}
    ~SqliteRegistry() override { sqlite3_close_v2(m_db); } // v2: closes once the statements are finalized

    bool PrepareStatements() {
        return m_findKey.Prepare(m_db, "SELECT id, path FROM keys WHERE path = ?") &&
               m_insertKey.Prepare(m_db, "INSERT INTO keys(parent, name, path, class) VALUES(?, ?, ?, ?)") &&
               m_queryValue.Prepare(m_db, "SELECT type, data FROM vals WHERE key = ? AND name = ?") &&
               m_updateValue.Prepare(m_db, "UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND name = ?2") &&
               m_setValue.Prepare(m_db,
                                  "INSERT INTO vals(key, name, seq, type, data) VALUES(?1, ?2, "
                                  "(SELECT IFNULL(MAX(seq), 0) + 1 FROM vals WHERE key = ?1), ?3, ?4) "
                                  "ON CONFLICT(key, name) DO UPDATE SET type = excluded.type, data = excluded.data") &&
               m_deleteValue.Prepare(m_db, "DELETE FROM vals WHERE key = ? AND name = ?") &&
               m_listKeys.Prepare(m_db, "SELECT name FROM keys WHERE parent = ? ORDER BY name COLLATE NOCASE") &&
               m_valuesFrom.Prepare(m_db, "SELECT name, type, data, seq FROM vals WHERE key = ?1 ORDER BY seq "
                                          "LIMIT ?2 OFFSET ?3") &&
               m_valuesAfter.Prepare(m_db, "SELECT name, type, data, seq FROM vals WHERE key = ?1 AND seq > ?2 "
                                           "ORDER BY seq LIMIT ?3") &&
               m_dataVersion.Prepare(m_db, "PRAGMA data_version") &&
               m_keyClass.Prepare(m_db, "SELECT class FROM keys WHERE id = ?") &&
               m_subtree.Prepare(m_db, "SELECT id, path, class FROM keys WHERE path = ?1 OR "
                                       "substr(path, 1, length(?1) + 1) = ?1 || '\\' COLLATE NOCASE") &&
               m_deleteKey.Prepare(m_db, "DELETE FROM keys WHERE id = ?") &&
               m_oldValue.Prepare(m_db, "SELECT name, type, data, seq FROM vals WHERE key = ? AND name = ?") &&
               m_insertValue.Prepare(m_db, "INSERT INTO vals(key, name, seq, type, data) VALUES(?1, ?2, "
                                           "(SELECT IFNULL(MAX(seq), 0) + 1 FROM vals WHERE key = ?1), ?3, ?4)") &&
               m_keyValues.Prepare(m_db, "SELECT name, type, data, seq FROM vals WHERE key = ? ORDER BY seq");
    }

    bool Writable() const override { return !m_readOnly; }

    LONG OpenKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result) override {
        if (!result)
            return ERROR_INVALID_PARAMETER;
        const Handle* p = Find(parent);
        if (!p)
            return ERROR_INVALID_HANDLE;
        if (!ValidKeyPath(subKey))
            return ERROR_FILE_NOT_FOUND;
        if (m_readOnly && (access & kWriteBits))
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS) {
            // No store yet: only its root exists.
            if (ready != ERROR_FILE_NOT_FOUND || !subKey.empty())
                return ready;
            *result = Add(Handle{p->id, p->path, access});
            return ERROR_SUCCESS;
        }
        std::string path = Join(p->path, subKey);
        m_findKey.Bind(path);
        int rc = m_findKey.Step();
        if (rc != SQLITE_ROW) {
            m_findKey.Reset();
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fault(rc);
        }
        Handle h{m_findKey.Int(0), std::string(m_findKey.Text(1)), access};
        m_findKey.Reset();
        *result = Add(std::move(h));
        return ERROR_SUCCESS;
    }

    LONG CreateKey(HKEY parent, std::string_view subKey, std::string_view className, REGSAM access, HKEY* result,
                   bool* created) override {
        if (!result)
            return ERROR_INVALID_PARAMETER;
        const Handle* p = Find(parent);
        if (!p)
            return ERROR_INVALID_HANDLE;
        if (!ValidKeyPath(subKey) || subKey.empty())
            return ERROR_INVALID_PARAMETER;
        // The full path names the root and one level per backslash.
        std::string full = Join(p->path, subKey);
        if (static_cast<std::size_t>(std::count(full.begin(), full.end(), '\\')) > kMaxKeyDepth)
            return ERROR_INVALID_PARAMETER;
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(true); ready != ERROR_SUCCESS)
            return ready;
        Handle made{p->id, p->path, access};
        bool wasNew = false;
        LONG status = Atomically([&]() -> LONG {
            std::size_t start = 0;
            while (start <= subKey.size()) {
                std::size_t end = subKey.find('\\', start);
                if (end == std::string_view::npos)
                    end = subKey.size();
                std::string_view name = subKey.substr(start, end - start);
                std::string path = Join(made.path, name);
                m_findKey.Bind(path);
                int rc = m_findKey.Step();
                if (rc == SQLITE_ROW) {
                    made.id = m_findKey.Int(0);
                    made.path = std::string(m_findKey.Text(1));
                    m_findKey.Reset();
                    wasNew = false;
                } else if (rc == SQLITE_DONE) {
                    m_findKey.Reset();
                    rc = m_insertKey.Bind(made.id, name, path, className).Run();
                    if (rc != SQLITE_DONE)
                        return Fault(rc);
                    made.id = sqlite3_last_insert_rowid(m_db);
                    m_recorder.Add({{path, "", true, {}, {true, 0, {className.begin(), className.end()}}}, {}});
                    made.path = std::move(path);
                    wasNew = true;
                } else {
                    m_findKey.Reset();
                    return Fault(rc);
                }
                start = end + 1;
            }
            return ERROR_SUCCESS;
        });
        if (status != ERROR_SUCCESS)
            return status;
        if (created)
            *created = wasNew;
        *result = Add(std::move(made));
        return ERROR_SUCCESS;
    }

    LONG QueryValue(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        if (data && !size)
            return ERROR_INVALID_PARAMETER;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS)
            return ready;
        m_queryValue.Bind(h->id, name);
        int rc = m_queryValue.Step();
        if (rc != SQLITE_ROW) {
            m_queryValue.Reset();
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fault(rc);
        }
        DWORD stored = m_queryValue.Bytes(1);
        LONG status = ERROR_SUCCESS;
        if (type)
            *type = static_cast<DWORD>(m_queryValue.Int(0));
        if (data) {
            if (*size < stored)
                status = ERROR_MORE_DATA;
            else if (stored)
                std::memcpy(data, m_queryValue.Blob(1), stored);
        }
        if (size)
            *size = stored;
        m_queryValue.Reset();
        return status;
    }

    LONG SetValue(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_SET_VALUE) || m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (name.size() > kMaxValueNameLength || (size && !data))
            return ERROR_INVALID_PARAMETER;
        if (LONG ready = Ready(true); ready != ERROR_SUCCESS)
            return ready;
        // Every change is a transaction of its own at least, which records its version.
        if (m_depth == 0 && !m_holding)
            return Atomically([&] { return SetValue(key, name, type, data, size); });
        if (m_recorder.On())
            return SetRecorded(*h, name, type, data, size);
        // Most writes replace a value that exists; only a new one needs its place in the order.
        // The insert still upserts, in case another process added the name in between.
        int rc = m_updateValue.Bind(h->id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run();
        if (rc == SQLITE_DONE && sqlite3_changes(m_db) > 0)
            return ERROR_SUCCESS;
        if (rc != SQLITE_DONE)
            return Fault(rc);
        return Fault(m_setValue.Bind(h->id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run());
    }

    LONG DeleteValue(HKEY key, std::string_view name) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_SET_VALUE) || m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS)
            return ready; // no store: no value to delete
        if (m_depth == 0 && !m_holding)
            return Atomically([&] { return DeleteValue(key, name); });
        if (m_recorder.On()) {
            store_history::Recorded was;
            if (LONG found = OldValue(*h, name, &was); found != ERROR_SUCCESS)
                return found;
            if (int rc = m_deleteValue.Bind(h->id, name).Run(); rc != SQLITE_DONE)
                return Fault(rc);
            m_recorder.Add(std::move(was));
            return ERROR_SUCCESS;
        }
        int rc = m_deleteValue.Bind(h->id, name).Run();
        if (rc != SQLITE_DONE)
            return Fault(rc);
        return sqlite3_changes(m_db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }

    LONG CloseKey(HKEY key) override {
        if (key == HKEY_LOCAL_MACHINE)
            return ERROR_SUCCESS;
        return m_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    LONG EnumKey(HKEY key, DWORD index, std::string* name) override {
        Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_ENUMERATE_SUB_KEYS))
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS)
            return ready == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : ready;
        Stamp now;
        if (LONG status = StoreStamp(&now); status != ERROR_SUCCESS)
            return status;
        KeyListing& listing = h->keys;
        if (!listing.loaded || listing.stamp != now) {
            // Subkey names are short: the whole sorted listing is read at once.
            listing = {};
            m_listKeys.Bind(h->id);
            int rc = SQLITE_ROW;
            while ((rc = m_listKeys.Step()) == SQLITE_ROW)
                listing.names.emplace_back(m_listKeys.Text(0));
            m_listKeys.Reset();
            if (rc != SQLITE_DONE) {
                listing = {};
                return Fault(rc);
            }
            listing.loaded = true;
            listing.stamp = now;
        }
        if (index >= listing.names.size())
            return ERROR_NO_MORE_ITEMS;
        if (name)
            *name = listing.names[index];
        return ERROR_SUCCESS;
    }

    LONG EnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<std::uint8_t>* data) override {
        Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS)
            return ready == ERROR_FILE_NOT_FOUND ? ERROR_NO_MORE_ITEMS : ready;
        Stamp now;
        if (LONG status = StoreStamp(&now); status != ERROR_SUCCESS)
            return status;
        ValueListing& listing = h->values;
        bool fresh = listing.loaded && listing.stamp == now;
        std::size_t end = listing.first + listing.rows.size();
        LONG status = ERROR_SUCCESS;
        if (!fresh || index < listing.first || index > end)
            status = LoadValues(*h, now, index, nullptr);
        else if (index == end && !listing.complete && !listing.rows.empty())
            status = LoadValues(*h, now, index, &listing.rows.back().seq);
        if (status != ERROR_SUCCESS)
            return status;
        if (index < listing.first || index - listing.first >= listing.rows.size())
            return ERROR_NO_MORE_ITEMS;
        const ValueRow& row = listing.rows[index - listing.first];
        if (name)
            *name = row.name;
        if (type)
            *type = row.type;
        if (data)
            *data = row.data;
        return ERROR_SUCCESS;
    }

    LONG QueryClass(HKEY key, std::string* className) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS) {
            if (ready != ERROR_FILE_NOT_FOUND)
                return ready;
            if (className)
                className->clear(); // the root of a store not made yet
            return ERROR_SUCCESS;
        }
        m_keyClass.Bind(h->id);
        int rc = m_keyClass.Step();
        LONG status = rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_KEY_DELETED : Fault(rc);
        if (rc == SQLITE_ROW && className)
            *className = m_keyClass.Text(0);
        m_keyClass.Reset();
        return status;
    }

    LONG DeleteTree(HKEY parent, std::string_view subKey) override {
        const Handle* p = Find(parent);
        if (!p)
            return ERROR_INVALID_HANDLE;
        if (subKey.empty() || !ValidKeyPath(subKey))
            return ERROR_INVALID_PARAMETER;
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
        if (LONG ready = Ready(false); ready != ERROR_SUCCESS)
            return ready;
        std::string path = Join(p->path, subKey);
        // Deepest keys first: removing a key whose subkeys are gone cascades no further (to its
        // values only), so no tree is too deep for SQLite's limit on nested cascades.
        bool found = false;
        LONG status = Atomically([&]() -> LONG {
            std::vector<std::pair<std::size_t, sqlite3_int64>> doomed; // depth, id
            std::map<sqlite3_int64, std::pair<std::string, std::string>> recorded; // id: path, class
            m_subtree.Bind(path);
            int rc = SQLITE_ROW;
            while ((rc = m_subtree.Step()) == SQLITE_ROW) {
                std::string_view keyPath = m_subtree.Text(1);
                doomed.emplace_back(std::count(keyPath.begin(), keyPath.end(), '\\'), m_subtree.Int(0));
                if (m_recorder.On())
                    recorded[m_subtree.Int(0)] = {std::string(keyPath), std::string(m_subtree.Text(2))};
            }
            m_subtree.Reset();
            if (rc != SQLITE_DONE)
                return Fault(rc);
            // Nothing to delete is no failure of the transaction, which may be part of a larger one.
            found = !doomed.empty();
            std::sort(doomed.begin(), doomed.end(), std::greater<>());
            for (const auto& [depth, id] : doomed) {
                if (m_recorder.On()) {
                    if (LONG listed = RecordRemovedKey(id, recorded[id]); listed != ERROR_SUCCESS)
                        return listed;
                }
                if (rc = m_deleteKey.Bind(id).Run(); rc != SQLITE_DONE)
                    return Fault(rc);
            }
            return ERROR_SUCCESS;
        });
        return status == ERROR_SUCCESS && !found ? ERROR_FILE_NOT_FOUND : status;
    }

protected:
    LONG Begin() override {
        if (m_depth++ > 0)
            return ERROR_SUCCESS;
        LONG ready = m_readOnly ? ERROR_ACCESS_DENIED : Ready(true);
        if (ready != ERROR_SUCCESS) {
            --m_depth;
            return ready;
        }
        if (!m_holding)
            m_fault = ERROR_SUCCESS;
        // Under a hold the transaction is open already; a savepoint keeps this part all-or-nothing.
        int rc = m_holding ? sqlite3_exec(m_db, "SAVEPOINT atomically", nullptr, nullptr, nullptr) : BeginWriting();
        if (rc != SQLITE_OK)
            --m_depth;
        m_savepointMark = m_recorder.Mark();
        return Fault(rc);
    }
    LONG Commit() override {
        if (--m_depth > 0)
            return ERROR_SUCCESS;
        if (m_failedInside) {
            m_failedInside = false;
            Undo();
            return m_fault != ERROR_SUCCESS ? m_fault : ERROR_BADDB;
        }
        int rc = m_holding ? sqlite3_exec(m_db, "RELEASE atomically", nullptr, nullptr, nullptr) : EndWriting();
        if (rc != SQLITE_OK) {
            LONG status = Fault(rc); // before the rollback, while SQLite still knows the system error
            Undo();
            return status;
        }
        return ERROR_SUCCESS;
    }
    void Rollback() override {
        // An inner failure aborts the outermost transaction: nothing of it may land.
        if (--m_depth > 0) {
            m_failedInside = true;
            return;
        }
        m_failedInside = false;
        Undo();
    }

    // The hold is one IMMEDIATE transaction: SQLite lets one connection at a time take the
    // store's write lock, and the busy timeout makes the others wait for it.
    LONG Hold() override {
        if (m_holds++ > 0 || m_depth > 0)
            return ERROR_SUCCESS; // a transaction that is open already holds the store
        LONG ready = m_readOnly ? ERROR_ACCESS_DENIED : Ready(true);
        if (ready != ERROR_SUCCESS) {
            --m_holds;
            return ready;
        }
        m_fault = ERROR_SUCCESS;
        int rc = BeginWriting();
        if (rc != SQLITE_OK) {
            --m_holds;
            return Fault(rc);
        }
        m_holding = true;
        return ERROR_SUCCESS;
    }
    LONG Release() override {
        if (m_holds == 0 || --m_holds > 0 || !m_holding)
            return ERROR_SUCCESS;
        m_holding = false;
        // A failure such as a full disk can make SQLite roll the transaction back by itself.
        if (sqlite3_get_autocommit(m_db)) {
            m_recorder.Discard();
            return m_fault != ERROR_SUCCESS ? m_fault : ERROR_BADDB;
        }
        int rc = EndWriting();
        if (rc != SQLITE_OK) {
            LONG status = Fault(rc);
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            m_recorder.Discard();
            return status;
        }
        return ERROR_SUCCESS;
    }

private:
    /// Opens the outermost write transaction: the recorder is in place before it (a temporary
    /// trigger made inside would go with a rollback), and an older store gains its history inside.
    int BeginWriting() {
        if (!m_recording) {
            m_recorder.Start(m_db);
            m_recording = true;
        }
        int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        if (rc = m_recorder.PrepareForWrite(); rc != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return rc;
        }
        return SQLITE_OK;
    }
    /// Records the transaction's version and commits both; the caller rolls back on failure.
    int EndWriting() {
        if (int rc = m_recorder.Finish(CurrentWriter()); rc != SQLITE_OK)
            return rc;
        int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            m_recorder.Committed();
        return rc;
    }

    /// What the store looked like when a listing was read: this connection's change count and
    /// SQLite's data version, which moves when another connection commits.
    struct Stamp {
        sqlite3_int64 changes = -1;
        sqlite3_int64 version = -1;
        bool operator==(const Stamp&) const = default;
    };
    struct KeyListing {
        bool loaded = false;
        Stamp stamp;
        std::vector<std::string> names;
    };
    struct ValueRow {
        std::string name;
        DWORD type;
        std::vector<std::uint8_t> data;
        sqlite3_int64 seq;
    };
    /// A batch of a key's values in stored order: those from index `first` on.
    struct ValueListing {
        bool loaded = false;
        Stamp stamp;
        std::size_t first = 0;
        std::vector<ValueRow> rows;
        bool complete = false; // no values after the batch
    };
    struct Handle {
        Handle(sqlite3_int64 key, std::string keyPath, REGSAM mask) : id(key), path(std::move(keyPath)), access(mask) {}
        sqlite3_int64 id;
        std::string path;
        REGSAM access;
        KeyListing keys; // what EnumKey and EnumValue read through this handle
        ValueListing values;
    };

    static std::string Join(const std::string& base, std::string_view subKey) {
        std::string path = base;
        if (!subKey.empty()) {
            path += '\\';
            path += subKey;
        }
        return path;
    }

    /// The status of a failed SQLite call, kept as the cause of the open transaction's failure:
    /// SQLite may roll it back by itself (a full disk), and its end then reports why.
    LONG Fault(int rc) {
        LONG status = FromSqlite(rc, m_db);
        if (status != ERROR_SUCCESS)
            m_fault = status;
        return status;
    }

    Handle* Find(HKEY key) {
        if (key == HKEY_LOCAL_MACHINE)
            return &m_root;
        auto it = m_handles.find(key);
        return it == m_handles.end() ? nullptr : &it->second;
    }

    /// ERROR_SUCCESS when the store is open. A store that does not exist yet is opened once it
    /// does (another process made it) or, with `create`, made now; while it does not exist the
    /// result is ERROR_FILE_NOT_FOUND.
    LONG Ready(bool create) {
        if (m_db)
            return m_broken ? ERROR_BADDB : ERROR_SUCCESS;
        if (!create && !Exists(m_path))
            return ERROR_FILE_NOT_FOUND;
        sqlite3* db = nullptr;
        bool readOnly = false;
        std::string why;
        LONG status = ERROR_BADDB;
        if (!OpenDatabase(m_path, StoreMode::ReadWrite, &db, &readOnly, &why, &status))
            return status;
        m_db = db;
        m_readOnly = readOnly;
        if (!PrepareStatements()) {
            m_broken = true;
            return ERROR_BADDB;
        }
        return m_readOnly && create ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
    }

    LONG StoreStamp(Stamp* stamp) {
        m_dataVersion.Reset();
        int rc = m_dataVersion.Step();
        if (rc == SQLITE_ROW)
            stamp->version = m_dataVersion.Int(0);
        m_dataVersion.Reset();
        if (rc != SQLITE_ROW)
            return Fault(rc);
        stamp->changes = sqlite3_total_changes64(m_db);
        return ERROR_SUCCESS;
    }

    /// Reads the batch of values of `h` that begins at `index`: after the value numbered
    /// `afterSeq` when given (the batch before was read at the same stamp), else by position.
    LONG LoadValues(Handle& h, const Stamp& now, std::size_t index, const sqlite3_int64* afterSeq) {
        ValueListing& listing = h.values;
        sqlite3_int64 after = afterSeq ? *afterSeq : 0;
        listing = {};
        listing.first = index;
        auto rows = static_cast<sqlite3_int64>(kValueBatchRows);
        Statement& query = afterSeq ? m_valuesAfter.Bind(h.id, after, rows)
                                    : m_valuesFrom.Bind(h.id, rows, static_cast<sqlite3_int64>(index));
        std::size_t bytes = 0;
        int rc = SQLITE_ROW;
        while (bytes < kValueBatchBytes && (rc = query.Step()) == SQLITE_ROW) {
            const std::uint8_t* p = query.Blob(2);
            ValueRow& row = listing.rows.emplace_back();
            row.name = query.Text(0);
            row.type = static_cast<DWORD>(query.Int(1));
            row.data.assign(p, p + query.Bytes(2));
            row.seq = query.Int(3);
            bytes += row.name.size() + row.data.size();
        }
        query.Reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
            listing = {};
            return Fault(rc);
        }
        listing.complete = rc == SQLITE_DONE && listing.rows.size() < kValueBatchRows;
        listing.loaded = true;
        listing.stamp = now;
        return ERROR_SUCCESS;
    }

    /// The value `name` of `h` as stored, as the change that removes it; ERROR_FILE_NOT_FOUND when
    /// there is none.
    LONG OldValue(const Handle& h, std::string_view name, store_history::Recorded* was) {
        m_oldValue.Bind(h.id, name);
        int rc = m_oldValue.Step();
        if (rc != SQLITE_ROW) {
            m_oldValue.Reset();
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : Fault(rc);
        }
        const std::uint8_t* p = m_oldValue.Blob(2);
        was->change = {h.path, std::string(m_oldValue.Text(0)), false,
                       {true, static_cast<DWORD>(m_oldValue.Int(1)), {p, p + m_oldValue.Bytes(2)}}, {}};
        was->beforeSeq = m_oldValue.Int(3);
        m_oldValue.Reset();
        return ERROR_SUCCESS;
    }

    /// SetValue with the change recorded: the value is read first, and bytes that are stored
    /// already are not written again.
    LONG SetRecorded(const Handle& h, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) {
        store_history::Recorded change;
        LONG found = OldValue(h, name, &change);
        if (found != ERROR_SUCCESS && found != ERROR_FILE_NOT_FOUND)
            return found;
        StoredState after{true, type, {data, data + size}};
        if (found == ERROR_SUCCESS && change.change.before == after)
            return ERROR_SUCCESS;
        int rc = found == ERROR_SUCCESS
                     ? m_updateValue.Bind(h.id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run()
                     : m_insertValue.Bind(h.id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run();
        if (rc != SQLITE_DONE)
            return Fault(rc);
        if (found != ERROR_SUCCESS)
            change.change = {h.path, std::string(name), false, {}, {}};
        change.change.after = std::move(after);
        m_recorder.Add(std::move(change));
        return ERROR_SUCCESS;
    }

    /// Records the removal of key `id` and of each of its values.
    LONG RecordRemovedKey(sqlite3_int64 id, const std::pair<std::string, std::string>& key) {
        m_keyValues.Bind(id);
        int rc = SQLITE_ROW;
        while ((rc = m_keyValues.Step()) == SQLITE_ROW) {
            const std::uint8_t* p = m_keyValues.Blob(2);
            m_recorder.Add({{key.first, std::string(m_keyValues.Text(0)), false,
                             {true, static_cast<DWORD>(m_keyValues.Int(1)), {p, p + m_keyValues.Bytes(2)}}, {}},
                            m_keyValues.Int(3)});
        }
        m_keyValues.Reset();
        if (rc != SQLITE_DONE)
            return Fault(rc);
        m_recorder.Add({{key.first, "", true, {true, 0, {key.second.begin(), key.second.end()}}, {}}, {}});
        return ERROR_SUCCESS;
    }

    /// Takes back the outermost transaction, or under a hold only what the savepoint covers.
    void Undo() {
        sqlite3_exec(m_db, m_holding ? "ROLLBACK TO atomically; RELEASE atomically" : "ROLLBACK", nullptr, nullptr,
                     nullptr);
        if (m_holding)
            m_recorder.Truncate(m_savepointMark);
        else
            m_recorder.Discard();
    }

    HKEY Add(Handle h) {
        m_nextHandle += 4;
        m_handles.emplace(m_nextHandle, std::move(h));
        return m_nextHandle;
    }

    std::string m_path;
    sqlite3* m_db;
    bool m_readOnly;
    bool m_broken = false; // made by another process but not a store of this program
    Handle m_root{1, kRootPath, KEY_READ | KEY_CREATE_SUB_KEY};
    int m_depth = 0;
    bool m_failedInside = false;
    LONG m_fault = ERROR_SUCCESS; // why the open transaction or hold failed, when it did
    int m_holds = 0;
    bool m_holding = false; // a hold owns the open transaction
    bool m_recording = false; // the recorder knows the connection
    std::size_t m_savepointMark = 0; // what the recorder held when the savepoint under a hold began
    HKEY m_nextHandle = 0x1000;
    std::map<HKEY, Handle> m_handles;
    store_history::Recorder m_recorder; // its statements finalized before the connection closes
    Statement m_findKey, m_insertKey, m_queryValue, m_updateValue, m_setValue, m_deleteValue, m_listKeys, m_valuesFrom,
        m_valuesAfter, m_dataVersion, m_keyClass, m_subtree, m_deleteKey, m_oldValue, m_insertValue, m_keyValues;
};

} // namespace

bool store_history::OpenStoreDatabase(const std::string& path, StoreMode mode, sqlite3** db, bool* readOnly,
                                      std::string* why) {
    return OpenDatabase(path, mode, db, readOnly, why);
}

std::unique_ptr<Registry> OpenSqliteRegistry(const std::string& path, std::string* error, StoreMode mode) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Registry> {
        if (error)
            *error = "settings store " + path + ": " + why;
        return nullptr;
    };
    if (mode == StoreMode::CreateOnFirstWrite) {
        struct stat st {};
        if (stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR))
            return std::make_unique<SqliteRegistry>(path, nullptr, false);
        mode = StoreMode::ReadWrite;
    }
    sqlite3* db = nullptr;
    bool readOnly = false;
    std::string why;
    if (!OpenDatabase(path, mode, &db, &readOnly, &why))
        return fail(why);
    auto registry = std::make_unique<SqliteRegistry>(path, db, readOnly);
    if (!registry->PrepareStatements())
        return fail(std::string("not a settings store of this program: ") + sqlite3_errmsg(db));
    return registry;
}

} // namespace platform
