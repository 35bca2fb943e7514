#pragma once
// How the SQLite store records its history (see platform/History.h), for the registry's own
// connection and for a restore's. The code that changes a row hands the change, with what the row
// held before, to its connection's Recorder (stored triggers would fire for every program and know
// no writer); just before the transaction commits, the net change becomes one version in the same
// transaction, so that no crash keeps one without the other.

#include "platform/History.h"
#include "platform/Registry.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace platform::store_history {

/// The store's schema version that carries the history; the tables a new store gets with it.
constexpr int kSchemaVersion = 2;
extern const char kHistorySchema[];

/// Opens the database of the store at `path` (the registry's own opening rules). False with `why`.
bool OpenStoreDatabase(const std::string& path, StoreMode mode, sqlite3** db, bool* readOnly, std::string* why);

/// Whether this process records no history: a benchmark's comparison only (NORVO_BENCH_NO_HISTORY,
/// read when a connection starts recording, and only in a build made with NORVO_BENCH).
bool RecordingOff();

class Statements;

/// A change as the store made it: the full key path ("HKEY_LOCAL_MACHINE\\..."), and for a value
/// its place in its key's order before.
struct Recorded {
    HistoryChange change;
    std::optional<std::int64_t> beforeSeq;
};

/// The recording of one connection that writes. Its code hands each change it makes to Add; a
/// savepoint's rollback takes back what came after its Mark.
class Recorder {
public:
    Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();
    void Start(sqlite3* db);
    bool On() const { return !m_off; }
    /// Inside a write transaction, before its first change: gives a store of an earlier version its
    /// history, what it holds now being version 0.
    int PrepareForWrite();
    void Add(Recorded change) {
        if (!m_off)
            m_pending.push_back(std::move(change));
    }
    std::size_t Mark() const { return m_pending.size(); }
    void Truncate(std::size_t mark) {
        if (mark < m_pending.size())
            m_pending.resize(mark);
    }
    /// Inside the write transaction, just before it commits: the changes added as one version by
    /// `writer` (none when no stored byte changed), then the budget applied.
    int Finish(const std::string& writer);
    /// The transaction committed: the store has its history from now on.
    void Committed() { m_ready = true; }
    /// Forgets what was added (the transaction was rolled back).
    void Discard() { m_pending.clear(); }

private:
    sqlite3* m_db = nullptr;
    bool m_off = false;
    bool m_ready = false;
    std::unique_ptr<Statements> m_statements;
    std::vector<Recorded> m_pending;
};

} // namespace platform::store_history
