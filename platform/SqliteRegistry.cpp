// The registry stand-in over one SQLite file.
//
// Keys are rows holding their full path (compared case-insensitively, as the platform compares
// key names), so opening a key of any depth is one indexed lookup. Values keep their type, their
// exact bytes and an insertion sequence number, which gives the platform's value order. Each
// change is one statement or one IMMEDIATE transaction; WAL and a busy timeout let the sheet,
// scripts and the gateway share the file.

#include "platform/Registry.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kApplicationId = 0x4E52564F; // "NRVO"
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 10000;
constexpr char kRootPath[] = "HKEY_LOCAL_MACHINE";
// Access bits that change the tree: KEY_SET_VALUE, KEY_CREATE_SUB_KEY, KEY_CREATE_LINK, DELETE,
// WRITE_DAC, WRITE_OWNER.
constexpr REGSAM kWriteBits = 0x0002 | 0x0004 | 0x0020 | 0x10000 | 0x40000 | 0x80000;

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

LONG FromSqlite(int rc) {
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

class SqliteRegistry final : public Registry {
public:
    SqliteRegistry(sqlite3* db, bool readOnly) : m_db(db), m_readOnly(readOnly) {}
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
               m_enumKey.Prepare(m_db, "SELECT name FROM keys WHERE parent = ? ORDER BY name COLLATE NOCASE "
                                       "LIMIT 1 OFFSET ?") &&
               m_enumValue.Prepare(m_db, "SELECT name, type, data FROM vals WHERE key = ? ORDER BY seq "
                                         "LIMIT 1 OFFSET ?") &&
               m_keyClass.Prepare(m_db, "SELECT class FROM keys WHERE id = ?") &&
               m_deleteTree.Prepare(m_db, "DELETE FROM keys WHERE path = ?1 OR "
                                          "substr(path, 1, length(?1) + 1) = ?1 || '\\' COLLATE NOCASE");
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
        std::string path = Join(p->path, subKey);
        m_findKey.Bind(path);
        int rc = m_findKey.Step();
        if (rc != SQLITE_ROW) {
            m_findKey.Reset();
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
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
        if (m_readOnly)
            return ERROR_ACCESS_DENIED;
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
                        return FromSqlite(rc);
                    made.id = sqlite3_last_insert_rowid(m_db);
                    made.path = std::move(path);
                    wasNew = true;
                } else {
                    m_findKey.Reset();
                    return FromSqlite(rc);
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
        m_queryValue.Bind(h->id, name);
        int rc = m_queryValue.Step();
        if (rc != SQLITE_ROW) {
            m_queryValue.Reset();
            return rc == SQLITE_DONE ? ERROR_FILE_NOT_FOUND : FromSqlite(rc);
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
        // Most writes replace a value that exists; only a new one needs its place in the order.
        // The insert still upserts, in case another process added the name in between.
        int rc = m_updateValue.Bind(h->id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run();
        if (rc == SQLITE_DONE && sqlite3_changes(m_db) > 0)
            return ERROR_SUCCESS;
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        return FromSqlite(m_setValue.Bind(h->id, name, sqlite3_int64{type}, Statement::Bytes(data, size)).Run());
    }

    LONG DeleteValue(HKEY key, std::string_view name) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_SET_VALUE) || m_readOnly)
            return ERROR_ACCESS_DENIED;
        int rc = m_deleteValue.Bind(h->id, name).Run();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        return sqlite3_changes(m_db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }

    LONG CloseKey(HKEY key) override {
        if (key == HKEY_LOCAL_MACHINE)
            return ERROR_SUCCESS;
        return m_handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
    }

    LONG EnumKey(HKEY key, DWORD index, std::string* name) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_ENUMERATE_SUB_KEYS))
            return ERROR_ACCESS_DENIED;
        m_enumKey.Bind(h->id, sqlite3_int64{index});
        int rc = m_enumKey.Step();
        LONG status = rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : FromSqlite(rc);
        if (rc == SQLITE_ROW && name)
            *name = m_enumKey.Text(0);
        m_enumKey.Reset();
        return status;
    }

    LONG EnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<std::uint8_t>* data) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        if (!(h->access & KEY_QUERY_VALUE))
            return ERROR_ACCESS_DENIED;
        m_enumValue.Bind(h->id, sqlite3_int64{index});
        int rc = m_enumValue.Step();
        LONG status = rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_NO_MORE_ITEMS : FromSqlite(rc);
        if (rc == SQLITE_ROW) {
            if (name)
                *name = m_enumValue.Text(0);
            if (type)
                *type = static_cast<DWORD>(m_enumValue.Int(1));
            if (data) {
                const std::uint8_t* p = m_enumValue.Blob(2);
                data->assign(p, p + m_enumValue.Bytes(2));
            }
        }
        m_enumValue.Reset();
        return status;
    }

    LONG QueryClass(HKEY key, std::string* className) override {
        const Handle* h = Find(key);
        if (!h)
            return ERROR_INVALID_HANDLE;
        m_keyClass.Bind(h->id);
        int rc = m_keyClass.Step();
        LONG status = rc == SQLITE_ROW ? ERROR_SUCCESS : rc == SQLITE_DONE ? ERROR_KEY_DELETED : FromSqlite(rc);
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
        int rc = m_deleteTree.Bind(Join(p->path, subKey)).Run();
        if (rc != SQLITE_DONE)
            return FromSqlite(rc);
        return sqlite3_changes(m_db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    }

protected:
    LONG Begin() override {
        if (m_depth++ > 0)
            return ERROR_SUCCESS;
        if (m_readOnly) {
            --m_depth;
            return ERROR_ACCESS_DENIED;
        }
        // Under a hold the transaction is open already; a savepoint keeps this part all-or-nothing.
        int rc = sqlite3_exec(m_db, m_holding ? "SAVEPOINT atomically" : "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            --m_depth;
        return FromSqlite(rc);
    }
    LONG Commit() override {
        if (--m_depth > 0)
            return ERROR_SUCCESS;
        if (m_failedInside) {
            m_failedInside = false;
            Undo();
            return ERROR_BADDB;
        }
        int rc = sqlite3_exec(m_db, m_holding ? "RELEASE atomically" : "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            Undo();
            return FromSqlite(rc);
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
        if (m_readOnly) {
            --m_holds;
            return ERROR_ACCESS_DENIED;
        }
        int rc = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            --m_holds;
            return FromSqlite(rc);
        }
        m_holding = true;
        return ERROR_SUCCESS;
    }
    LONG Release() override {
        if (m_holds == 0 || --m_holds > 0 || !m_holding)
            return ERROR_SUCCESS;
        m_holding = false;
        // A failure such as a full disk can make SQLite roll the transaction back by itself.
        if (sqlite3_get_autocommit(m_db))
            return ERROR_BADDB;
        int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
            return FromSqlite(rc);
        }
        return ERROR_SUCCESS;
    }

private:
    struct Handle {
        sqlite3_int64 id;
        std::string path;
        REGSAM access;
    };

    static std::string Join(const std::string& base, std::string_view subKey) {
        std::string path = base;
        if (!subKey.empty()) {
            path += '\\';
            path += subKey;
        }
        return path;
    }

    const Handle* Find(HKEY key) {
        if (key == HKEY_LOCAL_MACHINE) {
            static const Handle root{1, kRootPath, KEY_READ | KEY_CREATE_SUB_KEY};
            return &root;
        }
        auto it = m_handles.find(key);
        return it == m_handles.end() ? nullptr : &it->second;
    }

    /// Takes back the outermost transaction, or under a hold only what the savepoint covers.
    void Undo() {
        sqlite3_exec(m_db, m_holding ? "ROLLBACK TO atomically; RELEASE atomically" : "ROLLBACK", nullptr, nullptr,
                     nullptr);
    }

    HKEY Add(Handle h) {
        m_nextHandle += 4;
        m_handles.emplace(m_nextHandle, std::move(h));
        return m_nextHandle;
    }

    sqlite3* m_db;
    bool m_readOnly;
    int m_depth = 0;
    bool m_failedInside = false;
    int m_holds = 0;
    bool m_holding = false; // a hold owns the open transaction
    HKEY m_nextHandle = 0x1000;
    std::map<HKEY, Handle> m_handles;
    Statement m_findKey, m_insertKey, m_queryValue, m_updateValue, m_setValue, m_deleteValue, m_enumKey, m_enumValue,
        m_keyClass, m_deleteTree;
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

} // namespace

/// A path as the file part of an SQLite URI.
static std::string PercentEncoded(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '.' ||
            c == '_' || c == '-' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::unique_ptr<Registry> OpenSqliteRegistry(const std::string& path, std::string* error, StoreMode mode) {
    auto fail = [&](const std::string& why) -> std::unique_ptr<Registry> {
        if (error)
            *error = "settings store " + path + ": " + why;
        return nullptr;
    };
    struct stat st {};
    bool exists = stat(path.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode))
        return fail("not a regular file");
    bool readOnly = mode != StoreMode::ReadWrite || (exists && access(path.c_str(), W_OK) != 0);
    if (!exists) {
        if (readOnly)
            return fail("does not exist");
        // Created owner-only before SQLite sees it: the store holds passwords in clear, and
        // SQLite gives its journal files the same permissions.
        if (!MakeParentDirs(path))
            return fail(std::string("cannot create its folder: ") + std::strerror(errno));
        int fd = open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            return fail(std::string("cannot create: ") + std::strerror(errno));
        if (fd >= 0)
            close(fd);
    }

    sqlite3* db = nullptr;
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    std::string name = path;
    // A reader of the write-ahead log creates its -wal and -shm files when no one else has the store
    // open (and, read-only, cannot remove them again). With no log there is nothing but the file
    // itself to read, so an inspection opens it as it stands.
    if (struct stat log {}; mode == StoreMode::Inspect && stat((path + "-wal").c_str(), &log) != 0) {
        flags |= SQLITE_OPEN_URI;
        name = "file:" + PercentEncoded(path) + "?immutable=1";
    }
    int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        return fail("cannot open: " + why);
    }
    auto registry = std::make_unique<SqliteRegistry>(db, readOnly);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);

    int appId = 0, version = 0, tables = 0;
    rc = Pragma(db, "PRAGMA application_id", &appId);
    if (rc == SQLITE_OK)
        rc = Pragma(db, "PRAGMA user_version", &version);
    if (rc == SQLITE_OK)
        rc = Pragma(db, "SELECT count(*) FROM sqlite_schema", &tables);
    if ((rc & 0xFF) == SQLITE_NOTADB)
        return fail("not a settings store (not an SQLite database); left untouched");
    if ((rc & 0xFF) == SQLITE_CORRUPT)
        return fail("the database is damaged; left untouched");
    if (rc != SQLITE_OK)
        return fail(std::string("cannot read: ") + sqlite3_errmsg(db));

    if (appId == 0 && tables == 0) {
        if (readOnly)
            return fail("is empty and cannot be written");
        // An empty file taken as a new store is made owner-only before anything goes into it, as
        // a new file is; SQLite then gives its journal files the same permissions.
        if (exists && chmod(path.c_str(), 0600) != 0)
            return fail(std::string("cannot make it owner-only: ") + std::strerror(errno));
        std::string init = "PRAGMA journal_mode=WAL; BEGIN IMMEDIATE; " + std::string(kSchema) +
                           "PRAGMA application_id=" + std::to_string(kApplicationId) +
                           "; PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT;";
        char* msg = nullptr;
        if (sqlite3_exec(db, init.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string why = msg ? msg : "unknown error";
            sqlite3_free(msg);
            return fail("cannot initialise: " + why);
        }
    } else if (appId != kApplicationId) {
        return fail("not a settings store (a database of another program); left untouched");
    } else if (version > kSchemaVersion) {
        return fail("written by a newer version (schema " + std::to_string(version) + ", this program knows " +
                    std::to_string(kSchemaVersion) + "); left untouched");
    } else {
        char* msg = nullptr;
        int ok = 0;
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check(1)", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW) {
            auto text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            ok = text && std::strcmp(text, "ok") == 0;
        }
        sqlite3_finalize(stmt);
        if (!ok)
            return fail("the database is damaged; left untouched");
        if (!readOnly && sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, &msg) != SQLITE_OK) {
            sqlite3_free(msg);
            return fail(std::string("cannot open for writing: ") + sqlite3_errmsg(db));
        }
    }
    sqlite3_exec(db, "PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (!registry->PrepareStatements())
        return fail(std::string("not a settings store of this program: ") + sqlite3_errmsg(db));
    return registry;
}

} // namespace platform
