#pragma once
// How the SQLite store records its history (see platform/History.h), for the registry's own
// connection and for a restore's. Each connection that writes collects, through temporary
// triggers of its own (other programs' connections never see them), every row its transaction
// changes; just before the transaction commits, the net change becomes one version in the same
// transaction, so that no crash keeps one without the other.

#include "platform/Registry.h"

#include <memory>
#include <sqlite3.h>
#include <string>

namespace platform::store_history {

/// The store's schema version that carries the history; the tables a new store gets with it.
constexpr int kSchemaVersion = 2;
extern const char kHistorySchema[];

/// Opens the database of the store at `path` (the registry's own opening rules). False with `why`.
bool OpenStoreDatabase(const std::string& path, StoreMode mode, sqlite3** db, bool* readOnly, std::string* why);

/// Whether this process records no history: a benchmark's comparison only (NORVO_BENCH_NO_HISTORY),
/// read when a connection starts recording.
bool RecordingOff();

class Statements;

/// The recording of one connection that writes.
class Recorder {
public:
    Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();
    /// Gives the connection its collecting triggers; outside any transaction.
    int Install(sqlite3* db);
    /// Inside a write transaction, before its first change: gives a store of an earlier version its
    /// history, what it holds now being version 0.
    int PrepareForWrite();
    /// Inside the write transaction, just before it commits: the collected changes as one version
    /// by `writer` (none when no stored byte changed), then the budget applied.
    int Finish(const std::string& writer);
    /// The transaction committed: the store has its history from now on.
    void Committed() { m_ready = true; }
    /// Forgets what was collected.
    void Discard();

private:
    sqlite3* m_db = nullptr;
    bool m_off = false;
    bool m_ready = false;
    std::unique_ptr<Statements> m_statements;
};

} // namespace platform::store_history
