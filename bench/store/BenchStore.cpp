// The settings store against bare SQLite doing the same reads and writes: reading one page's
// values (twelve values of one key), saving one page value by value (eleven commits, as single
// writes land) and applying it in one transaction (one commit, as the sheet's Apply and a script's
// hold land). Each save writes new numbers: SQLite writes nothing, and waits for nothing, when a
// value is written as it is. Prints each pair's ratio, and what a commit costs with synchronous=FULL, which the
// store runs so that a commit survives a power loss, against NORMAL, which it ran before.
// Then whole listings of a wide key, index by index as the registry tool and export list it:
// 20,000 subkeys and 20,000 values, each listing timed against its goal.

#include "bench/common/Measure.h"
#include "bench/common/RatioReporter.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;

const char* const kNames[] = {"Enable",      "Dir",      "MaxSize",    "Recycle", "FileRecyle", "StatusWnd",
                              "StatusEvent", "ErrorWnd", "ErrorEvent", "ConnWnd", "ConnEvent",  "Extra"};
// Both counts index kNames from 0, so neither may exceed its twelve entries. The saves stop at
// eleven: "Extra" is seeded and read, but no timed loop writes it.
constexpr int kReadCount = 12;
constexpr int kWriteCount = 11;

// The process id keeps two runs at the same time out of each other's files.
std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("norvo-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

// In WAL mode SQLite keeps the -wal and -shm files beside the database, so all three go together.
// A missing file is no error to std::filesystem::remove.
void RemoveStore(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

std::uint8_t ValueBytes[16] = {1, 0, 0, 0, '/', 'v', 'a', 'r', '/', 'l', 'o', 'g', '/', 0};

/// The store under test, seeded with one page.
struct Store {
    std::string path = TempPath("store.db");
    std::unique_ptr<Registry> registry;
    Store() {
        RemoveStore(path);
        std::string error;
        registry = OpenSqliteRegistry(path, &error);
        if (!registry) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        // The store:: calls below name no registry, so this one has to be current before the first
        // of them.
        SetCurrentRegistry(registry.get());
        store::CreateConfigKey("\\Logs");
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_WRITE, "\\Logs");
        // Seeds all twelve names, as Bare does, so that reads find every value and the saves
        // replace values instead of adding them.
        for (const char* name : kNames)
            store::WriteConfigDword(key, name, 1);
        store::CloseConfigKey(key);
    }
    ~Store() {
        // The order matters: the current registry is a plain pointer to this object, so it is
        // cleared before the object is destroyed, and the files are removed last.
        SetCurrentRegistry(nullptr);
        registry.reset();
        RemoveStore(path);
    }
};

/// How often a commit waits for the disk.
enum class Sync { Full, Normal };

/// A bare SQLite table keyed by path and name, with the store's journal settings (WAL, FULL) or
/// with NORMAL for comparison.
struct Bare {
    std::string path = TempPath("bare.db");
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    explicit Bare(Sync sync = Sync::Full) {
        RemoveStore(path);
        sqlite3_open(path.c_str(), &db);
        // The statements run in order, so the journal settings hold before the table is made.
        // WITHOUT ROWID keeps the rows in the primary key's own tree, so a lookup by path and name
        // takes one search, not one in an index and another in the table.
        std::string setup = std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=") +
                            (sync == Sync::Full ? "FULL;" : "NORMAL;") +
                            "CREATE TABLE vals(path TEXT, name TEXT, type INTEGER, data BLOB, PRIMARY KEY(path, name))"
                            " WITHOUT ROWID;";
        sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
        // Both statements need the table to exist when they are prepared. Preparing them once here
        // keeps SQL parsing out of the timed loops.
        sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE path = ? AND name = ?", -1, &select, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO vals VALUES(?, ?, ?, ?) ON CONFLICT(path, name) DO UPDATE SET type = "
                           "excluded.type, data = excluded.data",
                           -1, &upsert, nullptr);
        for (const char* name : kNames)
            Write(name);
    }
    ~Bare() {
        // sqlite3_close refuses to close a connection that still has prepared statements, so they
        // are finalized first.
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_close(db);
        RemoveStore(path);
    }
    void Write(const char* name, std::uint32_t value = 1) {
        // Least significant byte first: 258 (0x102) is stored as 2, 1, 0, 0.
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                 static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
        // The path and the names are string literals, so SQLite may keep pointers to them
        // (SQLITE_STATIC). `bytes` dies with this call while its binding stays, so
        // SQLITE_TRANSIENT has it copied.
        sqlite3_bind_text(upsert, 1, "Software\\Norvo\\Gateway\\3.0\\Logs", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, name, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 3, 4);
        sqlite3_bind_blob(upsert, 4, bytes, 4, SQLITE_TRANSIENT);
        // Outside a BEGIN this step is a transaction of its own and commits before it returns;
        // SavePageBare relies on that.
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
    }
    std::uint32_t Read(const char* name) {
        sqlite3_bind_text(select, 1, "Software\\Norvo\\Gateway\\3.0\\Logs", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, name, -1, SQLITE_STATIC);
        // Returned as it is when there is no row or the blob is longer than the four bytes that
        // fit. A shorter blob replaces only the first bytes in memory.
        std::uint32_t value = 0xFFFFFFFF;
        if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 1) <= 4)
            std::memcpy(&value, sqlite3_column_blob(select, 1),
                        static_cast<std::size_t>(sqlite3_column_bytes(select, 1)));
        // The SELECT was left on its row, so without the reset its read transaction would stay
        // open.
        sqlite3_reset(select);
        return value;
    }
};

void ReadPage(benchmark::State& state) {
    // The library may call a benchmark function several times to settle its iteration count. Each
    // call seeds a new store here, outside the timed loop.
    Store s;
    for (auto _ : state) {
        // Opening and closing the key is timed too; ReadPageBare has no such step, so the printed
        // ratio includes it.
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_READ, "\\Logs");
        std::uint32_t sum = 0;
        for (int i = 0; i < kReadCount; ++i)
            sum += store::ReadConfigDword(key, kNames[i]);
        store::CloseConfigKey(key);
        // Nothing else uses the sum, so without this the compiler could drop work that only feeds
        // it.
        benchmark::DoNotOptimize(sum);
    }
}

void ReadPageBare(benchmark::State& state) {
    Bare b;
    for (auto _ : state) {
        std::uint32_t sum = 0;
        for (int i = 0; i < kReadCount; ++i)
            sum += b.Read(kNames[i]);
        benchmark::DoNotOptimize(sum);
    }
}

void SavePage(benchmark::State& state) {
    Store s;
    // This is the seeded value, and it is raised before the writes: the first iteration writes 2,
    // the next 3, so no write repeats what is stored.
    std::uint32_t round = 1;
    for (auto _ : state) {
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_WRITE, "\\Logs");
        ++round;
        for (int i = 0; i < kWriteCount; ++i)
            store::WriteConfigDword(key, kNames[i], round);
        store::CloseConfigKey(key);
    }
}

// One iteration makes eleven commits. With FULL, SQLite syncs the WAL at each of them; with NORMAL
// it leaves the syncing to checkpoints.
void SavePageBare(benchmark::State& state, Sync sync) {
    Bare b(sync);
    std::uint32_t round = 1;
    for (auto _ : state) {
        ++round;
        for (int i = 0; i < kWriteCount; ++i)
            b.Write(kNames[i], round);
    }
}

void ApplyPage(benchmark::State& state) {
    Store s;
    std::uint32_t round = 1;
    for (auto _ : state) {
        ++round;
        // The eleven writes share one Atomically call, the counterpart of BEGIN IMMEDIATE and
        // COMMIT in ApplyPageBare.
        s.registry->Atomically([round] {
            HKEY key = 0;
            store::OpenConfigKey(&key, KEY_WRITE, "\\Logs");
            for (int i = 0; i < kWriteCount; ++i)
                store::WriteConfigDword(key, kNames[i], round);
            store::CloseConfigKey(key);
            return ERROR_SUCCESS;
        });
    }
}

void ApplyPageBare(benchmark::State& state, Sync sync) {
    Bare b(sync);
    std::uint32_t round = 1;
    for (auto _ : state) {
        ++round;
        sqlite3_exec(b.db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (int i = 0; i < kWriteCount; ++i)
            b.Write(kNames[i], round);
        sqlite3_exec(b.db, "COMMIT", nullptr, nullptr, nullptr);
    }
}

BENCHMARK(ReadPage);
BENCHMARK(ReadPageBare);
BENCHMARK(SavePage);
// The second argument becomes part of the name, here "SavePageBare/Full". main looks the times up
// by these names, and a name that is not found drops its line from the output without a message.
BENCHMARK_CAPTURE(SavePageBare, Full, Sync::Full);
BENCHMARK_CAPTURE(SavePageBare, Normal, Sync::Normal);
BENCHMARK(ApplyPage);
BENCHMARK_CAPTURE(ApplyPageBare, Full, Sync::Full);
BENCHMARK_CAPTURE(ApplyPageBare, Normal, Sync::Normal);

constexpr DWORD kWideCount = 20000;
// Only printed beside the results; a slower listing does not fail the run.
constexpr double kListingGoalSeconds = 0.2;

struct Seconds {
    double wall;
    double processor;
};

/// One whole listing of the key, by index until the end; `count` gets the items seen.
template <class Step> Seconds TimeListing(Step step, DWORD* count) {
    auto start = std::chrono::steady_clock::now();
    std::clock_t processorStart = std::clock();
    // Any result but ERROR_SUCCESS ends the loop, an error as well as the end of the list, so the
    // printed count shows whether a listing stopped short. With three items, steps 0 to 2 succeed,
    // step 3 fails and the count is 3.
    DWORD i = 0;
    while (step(i) == ERROR_SUCCESS)
        ++i;
    *count = i;
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            static_cast<double>(std::clock() - processorStart) / CLOCKS_PER_SEC};
}

void PrintListing(const char* what, const std::vector<Seconds>& rounds, DWORD count) {
    // Each column gets its own median, so the two printed times may come from different rounds.
    // `rounds` must not be empty, because Median reads an element in any case.
    std::vector<double> wall, processor;
    for (const Seconds& s : rounds) {
        wall.push_back(s.wall);
        processor.push_back(s.processor);
    }
    // The processor time tells how much of the time went to waiting on a busy machine.
    std::printf("  %s %7.1f ms for %u, processor time %.1f ms   (goal < %.0f ms)\n", what,
                bench_support::Median(wall) * 1e3, count, bench_support::Median(processor) * 1e3,
                kListingGoalSeconds * 1e3);
}

void ReportWideListings() {
    std::string path = TempPath("wide.db");
    RemoveStore(path);
    std::string error;
    auto registry = OpenSqliteRegistry(path, &error);
    if (!registry) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    HKEY key = 0;
    registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\Wide", "", KEY_ALL_ACCESS, &key, nullptr);
    // One transaction for all the seeding; otherwise each of the many writes would be a commit of
    // its own.
    registry->Atomically([&]() -> LONG {
        for (DWORD i = 0; i < kWideCount; ++i) {
            std::string name = "Item" + std::to_string(i);
            HKEY sub = 0;
            registry->CreateKey(key, name, "", KEY_ALL_ACCESS, &sub, nullptr);
            // Closed at once, so that the loop does not pile up 20,000 open handles.
            registry->CloseKey(sub);
            registry->SetValue(key, name, REG_DWORD, ValueBytes, 4);
        }
        return ERROR_SUCCESS;
    });
    std::vector<Seconds> keyTimes, valueTimes;
    DWORD keys = 0, values = 0;
    std::string name;
    DWORD type = 0;
    std::vector<std::uint8_t> data;
    // Each round overwrites `keys` and `values`, so the printed counts are those of the last
    // round.
    for (int round = 0; round < 3; ++round) {
        keyTimes.push_back(TimeListing([&](DWORD i) { return registry->EnumKey(key, i, &name); }, &keys));
        valueTimes.push_back(
            TimeListing([&](DWORD i) { return registry->EnumValue(key, i, &name, &type, &data); }, &values));
    }
    // The handle came from this registry, so it is closed before the registry is destroyed; the
    // files go last.
    registry->CloseKey(key);
    registry.reset();
    RemoveStore(path);
    std::printf("Listing a key of %u subkeys and %u values, index by index (median of 3):\n", kWideCount, kWideCount);
    PrintListing("subkeys:", keyTimes, keys);
    PrintListing("values: ", valueTimes, values);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("ReadPage", "ReadPageBare", "ReadPage", "bare SQLite", 1.5);
    reporter.PrintRatio("SavePage", "SavePageBare/Full", "SavePage", "bare SQLite", 1.5);
    reporter.PrintRatio("ApplyPage", "ApplyPageBare/Full", "ApplyPage", "bare SQLite", 1.5);
    std::printf("What synchronous=FULL costs against NORMAL (the store ran NORMAL before):\n");
    // The kept times are in the benchmark's unit, nanoseconds by default, and PrintCost divides by
    // 1e3 to get microseconds. Giving these benchmarks another unit would falsify its figures.
    reporter.PrintCost("SavePageBare/Full", "SavePageBare/Normal", "  eleven single writes");
    reporter.PrintCost("ApplyPageBare/Full", "ApplyPageBare/Normal", "  one transaction of eleven");
    // Not a registered benchmark, so a filter on the command line does not leave it out.
    ReportWideListings();
    benchmark::Shutdown();
    return 0;
}
