#pragma once
// The history of the settings store: every change that landed is one version, with its number, its
// time (UTC), its writer (see WriterScope), the user account and process that made it, and each
// value and key it changed, before and after. The versions are kept within a budget (the newest
// ones; a single larger change is still kept whole). Only the Linux store keeps one; the Windows
// registry keeps none.

#include "platform/Registry.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// A value (or a key: its class as the bytes) as it stood, or its absence.
struct StoredState {
    bool present = false;
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredState&) const = default;
};

/// One value or key that a version (or a difference) changes.
struct HistoryChange {
    std::string key;  ///< below HKEY_LOCAL_MACHINE, spelt as stored
    std::string name; ///< the value's name; empty for a key
    bool isKey = false;
    StoredState before, after;
};

struct HistoryVersion {
    std::int64_t number = 0;
    std::string time; ///< UTC, "2027-01-05T06:15:04Z"
    std::string user;
    std::int64_t pid = 0;
    std::string writer;
    std::int64_t values = 0; ///< how many values it changed (keys not counted)
};

struct HistoryBudget {
    std::int64_t versions = 1000;
    std::int64_t bytes = std::int64_t{32} << 20;
};

/// What the history of version 0 says: the configuration a store of an earlier version held when
/// it gained its history.
constexpr char kHistoryStartWriter[] = "configuration before history began";

/// The history of a store, read through a connection of its own that never writes.
class StoreHistory {
public:
    virtual ~StoreHistory() = default;
    /// Newest first, at most `limit` (0: all); with `key`, only those that changed it or a key below.
    virtual bool Versions(std::size_t limit, std::string_view key, std::vector<HistoryVersion>* out) = 0;
    /// False when version `number` is not kept (never made, or dropped by the budget).
    virtual bool Version(std::int64_t number, HistoryVersion* out) = 0;
    virtual bool Changes(std::int64_t number, std::vector<HistoryChange>* out) = 0;
    /// The net difference from the configuration right after version `from` to that right after
    /// `to` (or now), for every value and key that differs; both versions must be kept.
    virtual bool Difference(std::int64_t from, std::optional<std::int64_t> to, std::vector<HistoryChange>* out) = 0;
    virtual HistoryBudget Budget() = 0;
    /// The one-line reason the last call failed.
    virtual std::string Error() const = 0;
};

/// Opens the history of the store at `path` read-only. Null with a one-line `error` when the store
/// cannot be read; a store of an earlier version has an empty history.
std::unique_ptr<StoreHistory> OpenStoreHistory(const std::string& path, std::string* error);

/// Makes the configuration what it was right after version `number`, as one new version named
/// `writer`. `changed` tells how many values it changed. False with a one-line `error`.
bool RestoreStoreVersion(const std::string& path, std::int64_t number, const std::string& writer,
                         std::size_t* changed, std::string* error);

/// Keeps at most `budget` from now on, dropping the oldest versions now when it must.
bool SetStoreHistoryBudget(const std::string& path, const HistoryBudget& budget, std::string* error);

} // namespace platform
