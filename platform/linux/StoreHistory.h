#pragma once
// How the SQLite store records its history (see platform/History.h), for the registry's own
// connection and for a restore's. Each connection that writes collects, through temporary
// triggers of its own (other programs' connections never see them), every row its transaction
// changes; just before the transaction commits, the net change becomes one version in the same
// transaction, so that no crash keeps one without the other.

#include "platform/Registry.h"

#include <sqlite3.h>
#include <string>

namespace platform::store_history {

/// The store's schema version that carries the history; the tables a new store gets with it.
constexpr int kSchemaVersion = 2;
extern const char kHistorySchema[];

/// Opens the database of the store at `path` (the registry's own opening rules). False with `why`.
bool OpenStoreDatabase(const std::string& path, StoreMode mode, sqlite3** db, bool* readOnly, std::string* why);

/// Whether this process records no history: a benchmark's comparison only (NORVO_BENCH_NO_HISTORY).
bool RecordingOff();

/// Gives a connection that writes its collecting triggers; outside any transaction.
int InstallRecorder(sqlite3* db);
/// Inside a write transaction, before its first change: gives a store of an earlier version its
/// history, what it holds now being version 0.
int PrepareForWrite(sqlite3* db);
/// Inside the write transaction, just before it commits: the collected changes as one version by
/// `writer` (none when no stored byte changed), then the budget applied.
int FinishVersion(sqlite3* db, const std::string& writer);
/// Forgets what was collected (after a rollback).
void DiscardPending(sqlite3* db);

} // namespace platform::store_history
