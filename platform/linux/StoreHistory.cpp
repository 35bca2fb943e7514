/*
 * Keeps a numbered history of the changes made to an SQLite settings store, reads it back, and
 * returns the store to an earlier version. A write runs in one transaction: the recorder readies
 * the tables, gathers the changes, folds them into one packed row and trims the oldest rows to the
 * budget. Reading works backwards from the present: a value's state after version N is the earlier
 * state held by its first change after N, or its current state when no later change names it. A
 * restore applies the differences found that way and is itself recorded as a new version.
 */
#include "platform/linux/StoreHistory.h"

#include "platform/History.h"
#include "platform/Text.h"
#include "platform/WriterScope.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <map>
#include <pwd.h>
#include <unistd.h>
#include <unordered_map>
#include <limits>
#include <unordered_set>

namespace platform::store_history {

// Versions that recorded 10, 20 and 30 bytes have upto 0, 10 and 30, so the bytes in any run of
// versions come from subtracting two upto values, without a sum over the table. The CHECK holds
// history_budget to a single row.
const char kHistorySchema[] = R"sql(
CREATE TABLE history(
    number  INTEGER PRIMARY KEY,
    time    TEXT NOT NULL,
    user    TEXT NOT NULL,
    pid     INTEGER NOT NULL,
    writer  TEXT NOT NULL,
    vals    INTEGER NOT NULL,
    bytes   INTEGER NOT NULL,
    upto    INTEGER NOT NULL, -- the bytes recorded before it, since history began
    changes BLOB NOT NULL     -- what it changed, packed (PackChanges)
);
CREATE TABLE history_budget(
    id       INTEGER PRIMARY KEY CHECK(id = 1),
    versions INTEGER NOT NULL,
    bytes    INTEGER NOT NULL
);
)sql";



/// A statement that is finalized when it goes out of scope.
class Query {
public:
    // A failed prepare leaves a null statement, which sqlite3_reset and sqlite3_finalize accept,
    // so a Query that is not Ok can still be reset and destroyed. The reason is then in Rc.
    Query(sqlite3* db, const char* sql) { m_rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr); m_ok = m_rc == SQLITE_OK; }
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;
    ~Query() { sqlite3_finalize(m_stmt); }
    bool Ok() const { return m_ok; }
    Query& Int(int i, sqlite3_int64 v) {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    // A default string_view has a null pointer, which SQLite would bind as NULL and a NOT NULL
    // column would refuse, so it becomes "". SQLITE_TRANSIENT has SQLite copy the text, which lets
    // callers pass temporaries.
    Query& Text(int i, std::string_view v) {
        sqlite3_bind_text(m_stmt, i, v.data() ? v.data() : "", static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    // Fills two parameters, the type and then the bytes. An absent state is two NULLs, while a
    // present state without bytes is a zero-length blob, because an empty vector may hand over a
    // null pointer that would read back as NULL. The bytes are not copied, so `s` must live until
    // the statement has run.
    Query& State(int typeIndex, const StoredState& s) {
        if (!s.present) {
            sqlite3_bind_null(m_stmt, typeIndex);
            sqlite3_bind_null(m_stmt, typeIndex + 1);
            return *this;
        }
        sqlite3_bind_int64(m_stmt, typeIndex, s.type);
        if (s.data.empty())
            sqlite3_bind_zeroblob(m_stmt, typeIndex + 1, 0);
        else
            sqlite3_bind_blob(m_stmt, typeIndex + 1, s.data.data(), static_cast<int>(s.data.size()), SQLITE_STATIC);
        return *this;
    }
    void Null(int i) { sqlite3_bind_null(m_stmt, i); }
    // Leaves the statement on its row so that the columns can be read. A cached statement must be
    // Reset afterwards, or its next user would carry on from the middle of this result.
    int Step() { return m_rc = sqlite3_step(m_stmt); }
    /// Steps a statement that returns no rows and readies it for the next use.
    int Run() {
        int rc = sqlite3_step(m_stmt);
        // The reset keeps the bindings, so a statement run in a loop must bind each parameter that
        // varies, with an explicit NULL where this round has no value.
        sqlite3_reset(m_stmt);
        return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
    }
    void Reset() { sqlite3_reset(m_stmt); }
    bool IsNull(int c) const { return sqlite3_column_type(m_stmt, c) == SQLITE_NULL; }
    sqlite3_int64 Column(int c) const { return sqlite3_column_int64(m_stmt, c); }
    // NULL and empty text both come back as an empty string; the length is taken from SQLite, so a
    // NUL inside the text does not cut it short.
    std::string ColumnText(int c) const {
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, c))) : std::string();
    }
    /// The type and bytes at columns `c` and `c + 1`; absent when the type is NULL.
    StoredState ColumnState(int c) const {
        StoredState s;
        if (IsNull(c))
            return s;
        s.present = true;
        s.type = static_cast<DWORD>(Column(c));
        // A zero-length blob gives a null pointer and a size of 0, which is an empty range: the
        // state is present and has no bytes.
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, c + 1));
        s.data.assign(p, p + sqlite3_column_bytes(m_stmt, c + 1));
        return s;
    }
    // The code of the prepare or of the latest Step; Run returns its own code and does not store
    // it here.
    int Rc() const { return m_rc; }
    sqlite3_stmt* Handle() const { return m_stmt; }

private:
    sqlite3_stmt* m_stmt = nullptr;
    int m_rc;
    bool m_ok;
};

/// The statements a connection keeps prepared, by their text.
class Statements {
public:
    explicit Statements(sqlite3* db);
    ~Statements();
    Query& Get(const char* sql);

private:
    sqlite3* m_db;
    // Keyed by the address of the text, not by its characters, so callers pass string literals,
    // which keep their address. The queries sit behind pointers, so a reference from Get stays
    // valid while other statements are added.
    std::unordered_map<const char*, std::unique_ptr<Query>> m_cache;
};

namespace {

int Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

int UserVersion(sqlite3* db, int* version) {
    Query q(db, "PRAGMA user_version");
    if (!q.Ok())
        return q.Rc();
    int rc = q.Step();
    if (rc != SQLITE_ROW)
        return rc;
    *version = static_cast<int>(q.Column(0));
    return SQLITE_OK;
}

// Readers ask this first, so that a store whose tables were never made reads as an empty history
// and not as an error. A query that fails also answers false.
bool HasHistory(sqlite3* db) {
    Query q(db, "SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = 'history'");
    return q.Ok() && q.Step() == SQLITE_ROW;
}

std::string Lower(std::string_view text) {
    return ToLowerAscii(text);
}

/// Identifies a value or key of the tree the way the store compares names.
std::string Identity(bool isKey, std::string_view key, std::string_view name) {
    // The prefix keeps a key apart from a value, and the NUL marks where the path ends: path "ab"
    // with name "c" must not equal path "a" with name "bc". A value with an empty name still gets
    // its NUL.
    std::string id = isKey ? "K" : "V";
    id += Lower(key);
    if (!isKey) {
        id += '\0';
        id += Lower(name);
    }
    return id;
}


std::string UtcNow() {
    std::time_t now = std::time(nullptr);
    std::tm tm {};
    gmtime_r(&now, &tm);
    // The formatted time takes 20 characters and the terminator, to the second and in UTC.
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

/// The account this process writes as; looked up once (the lookup reads the account database).
const std::string& UserName() {
    static const std::string name = [] {
        // The effective user is the one recorded. When the account has no entry, or the lookup
        // fails, the number itself serves as the name, so the column is filled either way.
        uid_t uid = geteuid();
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* found = nullptr;
        if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
            return std::string(found->pw_name);
        return std::to_string(uid);
    }();
    return name;
}

// Without a stored row the defaults of HistoryBudget apply.
HistoryBudget ReadBudget(Statements& st) {
    HistoryBudget budget;
    Query& q = st.Get("SELECT versions, bytes FROM history_budget WHERE id = 1");
    if (q.Ok() && q.Step() == SQLITE_ROW) {
        budget.versions = q.Column(0);
        budget.bytes = q.Column(1);
    }
    q.Reset();
    return budget;
}

/// Drops the oldest versions beyond the budget; the newest is always kept whole. Numbers have no
/// gaps (only the oldest go) and each version keeps the bytes recorded before it, so whether
/// anything goes is told by the two ends, and what goes by a walk from the oldest.
/// `newest` is the newest version's number and the bytes recorded up to its end, when known.
int ApplyBudget(Statements& st, std::optional<std::pair<sqlite3_int64, sqlite3_int64>> newest = std::nullopt) {
    HistoryBudget budget = ReadBudget(st);
    if (!newest) {
        Query& q = st.Get("SELECT number, upto + bytes FROM history ORDER BY number DESC LIMIT 1");
        if (!q.Ok())
            return q.Rc();
        if (q.Step() == SQLITE_ROW)
            newest = {{q.Column(0), q.Column(1)}};
        q.Reset();
        if (!newest)
            return SQLITE_OK;
    }
    Query& oldest = st.Get("SELECT number, upto FROM history ORDER BY number LIMIT 1");
    if (!oldest.Ok())
        return oldest.Rc();
    if (oldest.Step() != SQLITE_ROW) {
        oldest.Reset();
        return SQLITE_OK;
    }
    auto [last, total] = *newest;
    sqlite3_int64 first = oldest.Column(0), before = oldest.Column(1);
    oldest.Reset();
    // Both sizes come from the ends alone: versions 3 to 10 are 10 - 3 + 1 = 8 versions, and the
    // total less what was recorded before version 3 is what those eight hold.
    if (last - first + 1 <= budget.versions && total - before <= budget.bytes)
        return SQLITE_OK;
    // A version is kept when it and those after it hold at most the budget's bytes.
    Query& byBytes = st.Get("SELECT number FROM history WHERE upto >= ? ORDER BY number LIMIT 1");
    if (!byBytes.Ok())
        return byBytes.Rc();
    // A version and those after it hold total - upto bytes, so it fits when upto is at least total
    // - budget. With a total of 1000 and a budget of 300, the first version with upto >= 700 is
    // the oldest one to keep.
    byBytes.Int(1, total - budget.bytes);
    bool found = byBytes.Step() == SQLITE_ROW;
    // The stricter limit wins. With a newest version of 10 and 5 versions allowed, the count cuts
    // at 5; if version 8 is the first that fits by bytes, the bytes cut at 7, so 1 to 7 go. When
    // no version fits, the newest alone exceeds the byte budget and the cut is 9.
    sqlite3_int64 cut = std::max(last - budget.versions, found ? byBytes.Column(0) - 1 : last - 1);
    byBytes.Reset();
    // Holds the newest version back even under a budget of zero versions; the next version takes
    // its number and its upto from that row.
    cut = std::min(cut, last - 1);
    return st.Get("DELETE FROM history WHERE number <= ?").Int(1, cut).Run();
}

// Lowest byte first: 300 in 4 bytes is 2C 01 00 00.
void PutNumber(std::string* out, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out->push_back(static_cast<char>(v >> (8 * i)));
}

void PutBytes(std::string* out, const void* data, std::size_t size) {
    PutNumber(out, size, 4);
    out->append(static_cast<const char*>(data), size);
}

/// The changes of a version as one blob: for each, a flags byte (1 a key, 2 there before, 4 there
/// after, 8 with its place before), the key path and value name, then the state before (type,
/// bytes), the place, the state after; numbers little-endian, each text and bytes after its
/// 4-byte length.
std::string PackChanges(const std::vector<Recorded>& changes) {
    std::string out;
    for (const Recorded& r : changes) {
        const HistoryChange& c = r.change;
        // Overwriting a value whose place is known gives 2 + 4 + 8 = 14, and a new key gives 1 + 4
        // = 5. The place is tested for being there, not for being nonzero, so a place of 0 is
        // kept. UnpackChanges relies on these bits to know which fields follow, so both must
        // change together.
        out.push_back(static_cast<char>((c.isKey ? 1 : 0) | (c.before.present ? 2 : 0) | (c.after.present ? 4 : 0) |
                                        (r.beforeSeq ? 8 : 0)));
        PutBytes(&out, c.key.data(), c.key.size());
        PutBytes(&out, c.name.data(), c.name.size());
        if (c.before.present) {
            PutNumber(&out, c.before.type, 4);
            PutBytes(&out, c.before.data.data(), c.before.data.size());
        }
        if (r.beforeSeq)
            PutNumber(&out, static_cast<std::uint64_t>(*r.beforeSeq), 8);
        if (c.after.present) {
            PutNumber(&out, c.after.type, 4);
            PutBytes(&out, c.after.data.data(), c.after.data.size());
        }
    }
    return out;
}

/// Reads what PackChanges wrote; false when the blob is not whole.
bool UnpackChanges(const std::uint8_t* p, std::size_t size, std::vector<Recorded>* out) {
    // `at` never passes `size`, so `size - at` cannot wrap. Each length is compared with that
    // remainder before anything is read, which holds for any length found in the blob.
    std::size_t at = 0;
    auto number = [&](int bytes, std::uint64_t* v) {
        if (size - at < static_cast<std::size_t>(bytes))
            return false;
        *v = 0;
        for (int i = 0; i < bytes; ++i)
            *v |= std::uint64_t{p[at + i]} << (8 * i);
        at += bytes;
        return true;
    };
    auto bytes = [&](auto* into) {
        std::uint64_t n = 0;
        if (!number(4, &n) || size - at < n)
            return false;
        into->assign(p + at, p + at + n);
        at += n;
        return true;
    };
    auto state = [&](StoredState* s) {
        std::uint64_t type = 0;
        s->present = true;
        if (!number(4, &type))
            return false;
        s->type = static_cast<DWORD>(type);
        return bytes(&s->data);
    };
    // An empty blob, such as that of version 0, succeeds with no changes and never touches `p`,
    // which may be null then. On failure `out` keeps what was read so far, the last entry perhaps
    // half filled, so callers must not use it.
    while (at < size) {
        std::uint8_t flags = p[at++];
        Recorded& r = out->emplace_back();
        r.change.isKey = flags & 1;
        if (!bytes(&r.change.key) || !bytes(&r.change.name))
            return false;
        if ((flags & 2) && !state(&r.change.before))
            return false;
        if (flags & 8) {
            std::uint64_t seq = 0;
            if (!number(8, &seq))
                return false;
            r.beforeSeq = static_cast<std::int64_t>(seq);
        }
        if ((flags & 4) && !state(&r.change.after))
            return false;
    }
    return true;
}

int InsertVersion(Statements& st, const HistoryVersion& v, std::int64_t bytes, std::int64_t upto,
                  const std::string& changes) {
    Query& version = st.Get("INSERT INTO history(number, time, user, pid, writer, vals, bytes, upto, changes) "
                            "VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?)");
    if (!version.Ok())
        return version.Rc();
    version.Int(1, v.number).Text(2, v.time).Text(3, v.user).Int(4, v.pid).Text(5, v.writer).Int(6, v.values);
    version.Int(7, bytes).Int(8, upto);
    // The blob is not copied, so `changes` must live until Run below. An empty std::string still
    // has a non-null pointer, which makes this an empty blob and not a NULL that the column would
    // refuse.
    sqlite3_bind_blob(version.Handle(), 9, changes.data(), static_cast<int>(changes.size()), SQLITE_STATIC);
    return version.Run();
}

} // namespace

Statements::Statements(sqlite3* db) : m_db(db) {}
Statements::~Statements() = default;

Query& Statements::Get(const char* sql) {
    auto& q = m_cache[sql];
    if (!q || !q->Ok()) // one that failed (its table was missing then) is prepared again
        q = std::make_unique<Query>(m_db, sql);
    return *q;
}

bool RecordingOff() {
#if defined(NORVO_BENCH_BUILD)
    // Unset, empty or "0" leaves recording on; any other text, even "no", turns it off.
    const char* off = std::getenv("NORVO_BENCH_NO_HISTORY");
    return off && *off && std::string_view(off) != "0";
#else
    return false; // a product build records every change, whatever its environment says
#endif
}

Recorder::Recorder() = default;
Recorder::~Recorder() = default;

void Recorder::Start(sqlite3* db) {
    m_off = RecordingOff();
    m_db = db;
    // With recording off there is no statement cache, and PrepareForWrite and Finish return before
    // they would need one.
    if (!m_off)
        m_statements = std::make_unique<Statements>(db);
}

// Call it inside the write transaction and before the first change: it drops changes left from an
// earlier write that did not finish, and makes the tables if the store predates them.
int Recorder::PrepareForWrite() {
    m_pending.clear();
    if (m_off || m_ready)
        return SQLITE_OK;
    int version = 0;
    if (int rc = UserVersion(m_db, &version); rc != SQLITE_OK)
        return rc;
    if (version >= kSchemaVersion)
        return SQLITE_OK;
    std::string upgrade = std::string(kHistorySchema) + "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";";
    if (int rc = Exec(m_db, upgrade.c_str()); rc != SQLITE_OK)
        return rc;
    Statements once(m_db); // the tables are new: nothing prepared before may refer to them
    // Version 0 holds no changes and stands for the store as it was when recording began. While it
    // is kept, restoring it undoes everything recorded since.
    return InsertVersion(once, {0, UtcNow(), UserName(), getpid(), kHistoryStartWriter, 0}, 0, 0, {});
}

// Runs in the same transaction as the changes and before its COMMIT, so that the changes and their
// version appear together or not at all.
int Recorder::Finish(const std::string& writer) {
    if (m_off || m_pending.empty())
        return SQLITE_OK;
    // A value or key changed more than once is one change: its first state before, its last after.
    std::vector<Recorded> net;
    net.reserve(m_pending.size());
    {
        std::unordered_map<std::string, std::size_t> first;
        first.reserve(m_pending.size());
        for (Recorded& r : m_pending) {
            // The index is the position the entry gets if it is new. A value set from 1 to 2 and
            // then from 2 to 3 becomes one change from 1 to 3, and it keeps the place it had
            // before the first of them.
            auto [it, fresh] = first.try_emplace(Identity(r.change.isKey, r.change.key, r.change.name), net.size());
            if (fresh)
                net.push_back(std::move(r));
            else
                net[it->second].change.after = std::move(r.change.after);
        }
    }
    m_pending.clear();
    HistoryVersion v;
    std::int64_t bytes = 0;
    std::size_t kept = 0;
    for (Recorded& r : net) {
        // A value set from 1 to 2 and back to 1 ends where it began and is left out.
        if (r.change.before == r.change.after)
            continue;
        // Key changes are stored in the version but are not part of its count of values.
        if (!r.change.isKey)
            ++v.values;
        // A path of 20 bytes, a name of 4, and data going from 4 bytes to 8 count as 36. Flags,
        // types, places and length fields are not counted, so the packed blob is somewhat larger
        // than this figure.
        bytes += static_cast<std::int64_t>(r.change.key.size() + r.change.name.size() + r.change.before.data.size() +
                                           r.change.after.data.size());
        // Entries slide down over the dropped ones. Moving an entry onto itself could empty its
        // strings, so one already in place is left alone.
        if (&net[kept] != &r)
            net[kept] = std::move(r);
        ++kept;
    }
    net.resize(kept);
    // A transaction without a net change leaves no version behind.
    if (net.empty())
        return SQLITE_OK;
    Statements& st = *m_statements;
    Query& last = st.Get("SELECT number, upto + bytes FROM history ORDER BY number DESC LIMIT 1");
    if (!last.Ok())
        return last.Rc();
    std::int64_t upto = 0;
    // Used only when the table has no rows. Otherwise the number follows the newest version, which
    // trimming never removes, so numbers rise without gaps and are not reused.
    v.number = 1;
    if (int rc = last.Step(); rc == SQLITE_ROW) {
        v.number = last.Column(0) + 1;
        upto = last.Column(1);
    } else if (rc != SQLITE_DONE) {
        last.Reset();
        return rc;
    }
    last.Reset();
    v.time = UtcNow();
    v.user = UserName();
    v.pid = getpid();
    v.writer = writer;
    if (int rc = InsertVersion(st, v, bytes, upto, PackChanges(net)); rc != SQLITE_OK)
        return rc;
    // The new version's number and end are known here, which spares ApplyBudget a query.
    return ApplyBudget(st, {{v.number, upto + bytes}});
}

} // namespace platform::store_history

namespace platform {
namespace {

using store_history::kSchemaVersion;

// Recorded paths carry the root, while callers see paths below it: "HKEY_LOCAL_MACHINE\Software"
// becomes "Software" and the bare root becomes empty. A path under another root is returned
// unchanged.
std::string BelowRoot(const std::string& path) {
    constexpr std::string_view root = "HKEY_LOCAL_MACHINE\\";
    if (path.size() >= root.size() && EqualsNoCase(std::string_view(path).substr(0, root.size()), root))
        return path.substr(root.size());
    return EqualsNoCase(path, "HKEY_LOCAL_MACHINE") ? std::string() : path;
}

/// What versions after one changed, each value and key once, as it stood right after that version
/// (before the first later change), in the order they were first changed.
struct States {
    std::vector<store_history::Recorded> entries;
    std::unordered_map<std::string, std::size_t> index;
    // The pointer goes into `entries` and holds only until that vector grows.
    const store_history::Recorded* Find(const std::string& id) const {
        auto it = index.find(id);
        return it == index.end() ? nullptr : &entries[it->second];
    }
};

/// Each kept version after `from` and to `to` (all after `from` without it), oldest first, unpacked.
template <class F> int EachVersionAfter(sqlite3* db, std::int64_t from, std::optional<std::int64_t> to, F&& f) {
    // `from` is excluded and `to` is included, so number - 1 and number select exactly one
    // version. The callback gets the changes by reference and may move out of them; a blob that
    // does not unpack ends the walk with SQLITE_CORRUPT.
    store_history::Query q(db, "SELECT number, changes FROM history WHERE number > ? AND number <= ? ORDER BY number");
    if (!q.Ok())
        return q.Rc();
    q.Int(1, from).Int(2, to ? *to : std::numeric_limits<std::int64_t>::max());
    int rc = SQLITE_ROW;
    while ((rc = q.Step()) == SQLITE_ROW) {
        std::vector<store_history::Recorded> changes;
        auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(q.Handle(), 1));
        if (!store_history::UnpackChanges(p, static_cast<std::size_t>(sqlite3_column_bytes(q.Handle(), 1)), &changes))
            return SQLITE_CORRUPT;
        f(q.Column(0), changes);
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int StatesAfter(sqlite3* db, std::int64_t number, States* states) {
    return EachVersionAfter(db, number, std::nullopt, [&](std::int64_t, std::vector<store_history::Recorded>& changes) {
        for (auto& r : changes) {
            // Versions come oldest first, so only the first change of each value counts. If
            // version 4 set it from 1 to 2 and version 6 from 2 to 9, its state after version 3 is
            // 1 and after version 4 is 2.
            auto [it, fresh] = states->index.try_emplace(
                store_history::Identity(r.change.isKey, r.change.key, r.change.name), states->entries.size());
            if (!fresh)
                continue;
            // From here on `after` means the state at the chosen version, and beforeSeq the place
            // the value had then. `before` has been moved from and is not read again.
            r.change.after = std::move(r.change.before);
            states->entries.push_back(std::move(r));
        }
    });
}

/// Reads values and keys as the store holds them now.
class CurrentStates {
public:
    // Both statements are prepared once and reused for each entry. A key's class is cast to a blob
    // so that it compares byte for byte with the recorded one.
    explicit CurrentStates(sqlite3* db)
        : m_key(db, "SELECT CAST(class AS BLOB) FROM keys WHERE path = ?"),
          m_value(db, "SELECT v.type, v.data, v.seq FROM keys k JOIN vals v ON v.key = k.id WHERE k.path = ? AND "
                      "v.name = ?") {}
    /// `seq`: the value's place in its key's order, when it is there.
    int Read(const HistoryChange& c, StoredState* state, std::optional<std::int64_t>* seq = nullptr) {
        *state = {};
        if (seq)
            seq->reset();
        store_history::Query& q = c.isKey ? m_key : m_value;
        if (!q.Ok())
            return q.Rc();
        q.Text(1, c.key);
        if (!c.isKey)
            q.Text(2, c.name);
        int rc = q.Step();
        if (rc == SQLITE_ROW) {
            state->present = true;
            if (c.isKey) {
                auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(Raw(q), 0));
                state->data.assign(p, p + sqlite3_column_bytes(Raw(q), 0));
            } else {
                *state = q.ColumnState(0);
                if (seq)
                    *seq = q.Column(2);
            }
        }
        q.Reset();
        return rc == SQLITE_ROW || rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

private:
    static sqlite3_stmt* Raw(store_history::Query& q) { return q.Handle(); }
    store_history::Query m_key, m_value;
};

// Also false when the history cannot be read. `out` may be null when only the answer matters.
bool VersionKept(sqlite3* db, std::int64_t number, HistoryVersion* out) {
    if (!store_history::HasHistory(db))
        return false;
    store_history::Query q(db, "SELECT number, time, user, pid, writer, vals FROM history WHERE number = ?");
    if (!q.Ok())
        return false;
    q.Int(1, number);
    if (q.Step() != SQLITE_ROW)
        return false;
    if (out)
        *out = {q.Column(0), q.ColumnText(1), q.ColumnText(2), q.Column(3), q.ColumnText(4), q.Column(5)};
    return true;
}

std::string NotKept(sqlite3* db, std::int64_t number) {
    std::string text = "version " + std::to_string(number) + " is not in the history";
    store_history::Query q(db, "SELECT MIN(number), MAX(number) FROM history");
    // MIN over an empty table still returns a row, holding NULL, hence the test of the column as
    // well as of the step.
    if (store_history::HasHistory(db) && q.Ok() && q.Step() == SQLITE_ROW && !q.IsNull(0))
        text += " (it keeps versions " + std::to_string(q.Column(0)) + " to " + std::to_string(q.Column(1)) + ")";
    else
        text += " (it has none yet)";
    return text;
}

/// One read transaction, so that a call sees one state of the store.
class ReadSnapshot {
public:
    // A plain BEGIN takes its view of the store at the first read. Methods declare the snapshot
    // before their queries, so those are finalized before the COMMIT.
    explicit ReadSnapshot(sqlite3* db) : m_db(db) { sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr); }
    ~ReadSnapshot() { sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr); }

private:
    sqlite3* m_db;
};

class SqliteStoreHistory final : public StoreHistory {
public:
    explicit SqliteStoreHistory(sqlite3* db) : m_db(db) {}
    // The object owns the connection it was given.
    ~SqliteStoreHistory() override { sqlite3_close_v2(m_db); }

    bool Versions(std::size_t limit, std::string_view key, std::vector<HistoryVersion>* out) override {
        out->clear();
        ReadSnapshot snapshot(m_db);
        if (!store_history::HasHistory(m_db))
            return true;
        std::string sql = "SELECT number, time, user, pid, writer, vals, changes FROM history ORDER BY number DESC";
        // SQL can apply the limit only when no key is asked for. With a key, a version counts only
        // after its changes are unpacked and match, so the loop below does the counting. A limit
        // of 0 means no limit.
        if (limit && key.empty())
            sql += " LIMIT " + std::to_string(limit);
        store_history::Query q(m_db, sql.c_str());
        if (!q.Ok())
            return Fail();
        std::string full = JoinRoot(key);
        auto touches = [&](const std::string& path) {
            // Matches the key itself and whatever lies below it. The backslash test keeps
            // "Software\App" from matching "Software\Application".
            return EqualsNoCase(path, full) || (path.size() > full.size() && path[full.size()] == '\\' &&
                                                EqualsNoCase(std::string_view(path).substr(0, full.size()), full));
        };
        int rc = SQLITE_ROW;
        while ((!limit || out->size() < limit) && (rc = q.Step()) == SQLITE_ROW) {
            if (!key.empty()) {
                std::vector<store_history::Recorded> changes;
                auto p = static_cast<const std::uint8_t*>(sqlite3_column_blob(q.Handle(), 6));
                if (!store_history::UnpackChanges(p, static_cast<std::size_t>(sqlite3_column_bytes(q.Handle(), 6)),
                                                  &changes))
                    return Fail();
                bool hit = false;
                for (const auto& r : changes)
                    hit = hit || touches(r.change.key);
                if (!hit)
                    continue;
            }
            out->push_back({q.Column(0), q.ColumnText(1), q.ColumnText(2), q.Column(3), q.ColumnText(4), q.Column(5)});
        }
        // `rc` is still SQLITE_ROW when the limit ended the loop, and that is a success too.
        return rc == SQLITE_DONE || rc == SQLITE_ROW || Fail();
    }

    bool Version(std::int64_t number, HistoryVersion* out) override {
        ReadSnapshot snapshot(m_db);
        if (VersionKept(m_db, number, out))
            return true;
        m_error = NotKept(m_db, number);
        return false;
    }

    bool Changes(std::int64_t number, std::vector<HistoryChange>* out) override {
        out->clear();
        ReadSnapshot snapshot(m_db);
        if (!VersionKept(m_db, number, nullptr)) {
            m_error = NotKept(m_db, number);
            return false;
        }
        int rc = EachVersionAfter(m_db, number - 1, number, [&](std::int64_t, std::vector<store_history::Recorded>& all) {
            for (auto& r : all) {
                HistoryChange& c = out->emplace_back(std::move(r.change));
                c.key = BelowRoot(c.key);
            }
        });
        return rc == SQLITE_OK || Fail();
    }

    bool Difference(std::int64_t from, std::optional<std::int64_t> to, std::vector<HistoryChange>* out) override {
        out->clear();
        ReadSnapshot snapshot(m_db);
        // `to` may be empty, meaning the store as it is now, and is then skipped.
        for (std::optional<std::int64_t> n : {std::optional<std::int64_t>(from), to}) {
            if (n && !VersionKept(m_db, *n, nullptr)) {
                m_error = NotKept(m_db, *n);
                return false;
            }
        }
        // `a` covers what changed after `from` and `b` what changed after `to`. The two may be in
        // either order, since each state is worked out from the present and not from the other.
        States a, b;
        if (StatesAfter(m_db, from, &a) != SQLITE_OK || (to && StatesAfter(m_db, *to, &b) != SQLITE_OK))
            return Fail();
        CurrentStates now(m_db);
        auto add = [&](const store_history::Recorded& r) -> bool {
            std::string id = store_history::Identity(r.change.isKey, r.change.key, r.change.name);
            const store_history::Recorded* inA = a.Find(id);
            const store_history::Recorded* inB = b.Find(id);
            // An entry of `b` that `a` also holds was handled in the first loop; only those
            // missing from `a` go on.
            if (&r != inA && inA)
                return true; // listed with a's entries already
            StoredState current;
            // A side without an entry has not changed since its version, so its state is the
            // current one. With entries on both sides the store is not read at all.
            if ((!inA || !inB) && now.Read(r.change, &current) != SQLITE_OK)
                return false;
            HistoryChange c;
            c.key = BelowRoot(r.change.key);
            c.name = r.change.name;
            c.isKey = r.change.isKey;
            c.before = inA ? inA->change.after : current;
            c.after = inB ? inB->change.after : current;
            // With versions 3 and 5 compared, a value changed only in version 6 is in both sets
            // with the same state, and drops out here. One changed only in version 4 is in `a`
            // alone and is compared with the current state.
            if (c.before != c.after)
                out->push_back(std::move(c));
            return true;
        };
        for (const auto& r : a.entries) {
            if (!add(r))
                return Fail();
        }
        for (const auto& r : b.entries) {
            if (!add(r))
                return Fail();
        }
        return true;
    }

    HistoryBudget Budget() override {
        ReadSnapshot snapshot(m_db);
        // Without the tables there is no stored budget, so the defaults are returned.
        if (!store_history::HasHistory(m_db))
            return {};
        store_history::Statements st(m_db);
        return store_history::ReadBudget(st);
    }

    std::string Error() const override { return m_error; }

private:
    static std::string JoinRoot(std::string_view key) { return "HKEY_LOCAL_MACHINE\\" + std::string(key); }
    bool Fail() {
        m_error = std::string("cannot read the history: ") + sqlite3_errmsg(m_db);
        return false;
    }

    sqlite3* m_db;
    // The text of the latest failure; a later success does not clear it, so it means something
    // only after a call has failed.
    std::string m_error;
};

/// A connection that writes, in one IMMEDIATE transaction that records its version.
class WriteSession {
public:
    bool Open(const std::string& path, std::string* error) {
        bool readOnly = false;
        std::string why;
        if (!store_history::OpenStoreDatabase(path, StoreMode::ReadWrite, &m_db, &readOnly, &why))
            return *error = "settings store " + path + ": " + why, false;
        if (readOnly)
            return *error = "the settings store " + path + " cannot be written", false;
        // A write that could not be recorded is refused, since the states of earlier versions are
        // worked out from an unbroken chain of changes.
        if (store_history::RecordingOff())
            return *error = "this process records no history", false;
        m_recorder.Start(m_db);
        // IMMEDIATE takes the write lock at once, so no other writer can change the store between
        // reading the current states and writing. Creating the history tables falls inside the
        // same transaction.
        if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK ||
            m_recorder.PrepareForWrite() != SQLITE_OK)
            return Fail(error);
        m_open = true;
        return true;
    }
    // On failure m_open stays true, and the destructor rolls everything back.
    bool Commit(const std::string& writer, std::string* error) {
        if (m_recorder.Finish(writer) != SQLITE_OK ||
            sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
            return Fail(error);
        m_open = false;
        return true;
    }
    // Reads the connection's latest error, so call it before any further statement runs on that
    // connection.
    bool Fail(std::string* error) {
        *error = std::string("cannot write the settings store: ") + (m_db ? sqlite3_errmsg(m_db) : "not open");
        return false;
    }
    ~WriteSession() {
        if (m_open)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        // The recorder is a member, so its cached statements are still alive at this point.
        // sqlite3_close_v2 allows that and frees the connection once the last of them is
        // finalized.
        sqlite3_close_v2(m_db);
    }
    sqlite3* Db() const { return m_db; }
    store_history::Recorder& Recorder() { return m_recorder; }

private:
    sqlite3* m_db = nullptr;
    bool m_open = false;
    store_history::Recorder m_recorder; // finalized before the connection closes
};

// Counts backslashes: "HKEY_LOCAL_MACHINE\Software\App" has depth 2, so a key is always deeper
// than its parent.
std::size_t Depth(const std::string& path) {
    return static_cast<std::size_t>(std::count(path.begin(), path.end(), '\\'));
}

} // namespace

std::unique_ptr<StoreHistory> OpenStoreHistory(const std::string& path, std::string* error) {
    sqlite3* db = nullptr;
    bool readOnly = true;
    std::string why;
    if (!store_history::OpenStoreDatabase(path, StoreMode::ReadOnly, &db, &readOnly, &why)) {
        if (error)
            *error = "settings store " + path + ": " + why;
        return nullptr;
    }
    // From here the returned object closes the connection.
    return std::make_unique<SqliteStoreHistory>(db);
}

// Later versions are not removed: the restore is one more version, so it can be undone in turn. If
// the store already matches, nothing is recorded and the call succeeds with 0 changed. `error`
// must not be null.
bool RestoreStoreVersion(const std::string& path, std::int64_t number, const std::string& writer,
                         std::size_t* changed, std::string* error) {
    WriteSession s;
    if (!s.Open(path, error))
        return false;
    sqlite3* db = s.Db();
    if (!VersionKept(db, number, nullptr))
        return *error = NotKept(db, number), false;
    States target;
    if (StatesAfter(db, number, &target) != SQLITE_OK)
        return s.Fail(error);
    // These point into target.entries, which must not change until the last loop is done.
    std::vector<const store_history::Recorded*> keysMade, keysRemoved, valuesSet, valuesRemoved;
    {
        CurrentStates now(db);
        for (const auto& r : target.entries) {
            StoredState current;
            std::optional<std::int64_t> seq;
            if (now.Read(r.change, &current, &seq) != SQLITE_OK)
                return s.Fail(error);
            // Only what differs from the present is written and recorded.
            if (current == r.change.after)
                continue;
            // `seq` is the value's place now, recorded for a later restore. The place to write
            // back is a different one, r.beforeSeq, from the chosen version.
            store_history::Recorded made{r.change, seq};
            made.change.before = std::move(current);
            s.Recorder().Add(std::move(made));
            if (r.change.isKey)
                (r.change.after.present ? keysMade : keysRemoved).push_back(&r);
            else if (r.change.after.present || current.present)
                (r.change.after.present ? valuesSet : valuesRemoved).push_back(&r);
        }
    }
    // Parents before their subkeys are made, subkeys before their parents go.
    auto byDepth = [](const store_history::Recorded* x, const store_history::Recorded* y) {
        return Depth(x->change.key) < Depth(y->change.key);
    };
    // The sort is stable, so keys of equal depth stay in the order they were first changed.
    std::stable_sort(keysMade.begin(), keysMade.end(), byDepth);
    std::stable_sort(keysRemoved.begin(), keysRemoved.end(), [&](auto* x, auto* y) { return byDepth(y, x); });
    {
        store_history::Query parent(db, "SELECT id FROM keys WHERE path = ?");
        store_history::Query make(db, "INSERT INTO keys(parent, name, path, class) VALUES(?, ?, ?, ?)");
        for (const auto* r : keysMade) {
            const std::string& key = r->change.key;
            std::size_t cut = key.rfind('\\');
            // A path without a backslash is the root itself, which has no parent to hang from.
            if (cut == std::string::npos)
                continue;
            parent.Text(1, key.substr(0, cut));
            // An early return leaves the transaction open, and the session's destructor undoes the
            // keys made so far.
            if (parent.Step() != SQLITE_ROW)
                return *error = "cannot restore key " + BelowRoot(key) + ": its parent is missing", false;
            sqlite3_int64 parentId = parent.Column(0);
            parent.Reset();
            const auto& cls = r->change.after.data;
            make.Int(1, parentId).Text(2, key.substr(cut + 1)).Text(3, key).Text(
                4, std::string_view(reinterpret_cast<const char*>(cls.data()), cls.size()));
            if (make.Run() != SQLITE_OK)
                return s.Fail(error);
        }
        // Keys exist by now, as the value finds its key's id by path. A NULL ?5 puts the value
        // last: after places 1, 2 and 5 it gets 6, and in a key without values it gets 1. A value
        // already there has its type, data and place replaced.
        store_history::Query set(db, "INSERT INTO vals(key, name, seq, type, data) VALUES((SELECT id FROM keys WHERE "
                                     "path = ?1), ?2, IFNULL(?5, (SELECT IFNULL(MAX(seq), 0) + 1 FROM vals WHERE key = "
                                     "(SELECT id FROM keys WHERE path = ?1))), ?3, ?4) ON CONFLICT(key, name) DO UPDATE "
                                     "SET type = excluded.type, data = excluded.data, seq = excluded.seq");
        for (const auto* r : valuesSet) {
            set.Text(1, r->change.key).Text(2, r->change.name).State(3, r->change.after);
            if (r->beforeSeq)
                set.Int(5, *r->beforeSeq);
            else
                set.Null(5);
            // Run keeps the bindings, so the NULL above is needed: without it this value would
            // take the place bound for the one before.
            if (set.Run() != SQLITE_OK)
                return s.Fail(error);
        }
        store_history::Query remove(
            db, "DELETE FROM vals WHERE key = (SELECT id FROM keys WHERE path = ?) AND name = ?");
        for (const auto* r : valuesRemoved) {
            if (remove.Text(1, r->change.key).Text(2, r->change.name).Run() != SQLITE_OK)
                return s.Fail(error);
        }
        store_history::Query removeKey(db, "DELETE FROM keys WHERE path = ?");
        // Comes after the values are removed, and the list runs from the deepest key up.
        for (const auto* r : keysRemoved) {
            if (removeKey.Text(1, r->change.key).Run() != SQLITE_OK)
                return s.Fail(error);
        }
    }
    // Counts values only, not keys. It is filled before the commit, so it is to be used only when
    // the call returns true.
    if (changed)
        *changed = valuesSet.size() + valuesRemoved.size();
    return s.Commit(writer, error);
}

bool SetStoreHistoryBudget(const std::string& path, const HistoryBudget& budget, std::string* error) {
    WriteSession s;
    if (!s.Open(path, error))
        return false;
    // Created after Open, which has made the tables if they were missing.
    store_history::Statements st(s.Db());
    store_history::Query q(s.Db(), "INSERT OR REPLACE INTO history_budget(id, versions, bytes) VALUES(1, ?, ?)");
    // ApplyBudget reads the row just written, so the new limits take effect in this same
    // transaction.
    if (!q.Ok() || q.Int(1, budget.versions).Int(2, budget.bytes).Run() != SQLITE_OK ||
        store_history::ApplyBudget(st) != SQLITE_OK)
        return s.Fail(error);
    // No changes were added to the recorder, so Finish writes no version; the commit carries only
    // the budget and the trimming.
    return s.Commit("history --keep", error);
}

} // namespace platform
