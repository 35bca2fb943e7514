// The settings store against bare SQLite doing the same reads and writes: reading one page's
// values (twelve values of one key) and saving one page (eleven values). Prints each pair's ratio.

#include "bench/common/RatioReporter.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sqlite3.h>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;

const char* const kNames[] = {"Enable",      "Dir",      "MaxSize",    "Recycle", "FileRecyle", "StatusWnd",
                              "StatusEvent", "ErrorWnd", "ErrorEvent", "ConnWnd", "ConnEvent",  "Extra"};
constexpr int kReadCount = 12;
constexpr int kWriteCount = 11;

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("norvo-bench-" + std::to_string(getpid()) + "-" + name)).string();
}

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
        SetCurrentRegistry(registry.get());
        store::CreateConfigKey("\\Logs");
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_WRITE, "\\Logs");
        for (const char* name : kNames)
            store::WriteConfigDword(key, name, 1);
        store::CloseConfigKey(key);
    }
    ~Store() {
        SetCurrentRegistry(nullptr);
        registry.reset();
        RemoveStore(path);
    }
};

/// A bare SQLite table keyed by path and name, with the same journal settings.
struct Bare {
    std::string path = TempPath("bare.db");
    sqlite3* db = nullptr;
    sqlite3_stmt* select = nullptr;
    sqlite3_stmt* upsert = nullptr;
    Bare() {
        RemoveStore(path);
        sqlite3_open(path.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                     "CREATE TABLE vals(path TEXT, name TEXT, type INTEGER, data BLOB, PRIMARY KEY(path, name))"
                     " WITHOUT ROWID;",
                     nullptr, nullptr, nullptr);
        sqlite3_prepare_v2(db, "SELECT type, data FROM vals WHERE path = ? AND name = ?", -1, &select, nullptr);
        sqlite3_prepare_v2(db,
                           "INSERT INTO vals VALUES(?, ?, ?, ?) ON CONFLICT(path, name) DO UPDATE SET type = "
                           "excluded.type, data = excluded.data",
                           -1, &upsert, nullptr);
        for (const char* name : kNames)
            Write(name);
    }
    ~Bare() {
        sqlite3_finalize(select);
        sqlite3_finalize(upsert);
        sqlite3_close(db);
        RemoveStore(path);
    }
    void Write(const char* name) {
        sqlite3_bind_text(upsert, 1, "Software\\Norvo\\Gateway\\3.0\\Logs", -1, SQLITE_STATIC);
        sqlite3_bind_text(upsert, 2, name, -1, SQLITE_STATIC);
        sqlite3_bind_int(upsert, 3, 4);
        sqlite3_bind_blob(upsert, 4, ValueBytes, 4, SQLITE_STATIC);
        sqlite3_step(upsert);
        sqlite3_reset(upsert);
    }
    std::uint32_t Read(const char* name) {
        sqlite3_bind_text(select, 1, "Software\\Norvo\\Gateway\\3.0\\Logs", -1, SQLITE_STATIC);
        sqlite3_bind_text(select, 2, name, -1, SQLITE_STATIC);
        std::uint32_t value = 0xFFFFFFFF;
        if (sqlite3_step(select) == SQLITE_ROW && sqlite3_column_bytes(select, 1) <= 4)
            std::memcpy(&value, sqlite3_column_blob(select, 1),
                        static_cast<std::size_t>(sqlite3_column_bytes(select, 1)));
        sqlite3_reset(select);
        return value;
    }
};

void ReadPage(benchmark::State& state) {
    Store s;
    for (auto _ : state) {
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_READ, "\\Logs");
        std::uint32_t sum = 0;
        for (int i = 0; i < kReadCount; ++i)
            sum += store::ReadConfigDword(key, kNames[i]);
        store::CloseConfigKey(key);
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
    for (auto _ : state) {
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_WRITE, "\\Logs");
        for (int i = 0; i < kWriteCount; ++i)
            store::WriteConfigDword(key, kNames[i], 1);
        store::CloseConfigKey(key);
    }
}

void SavePageBare(benchmark::State& state) {
    Bare b;
    for (auto _ : state) {
        for (int i = 0; i < kWriteCount; ++i)
            b.Write(kNames[i]);
    }
}

BENCHMARK(ReadPage);
BENCHMARK(ReadPageBare);
BENCHMARK(SavePage);
BENCHMARK(SavePageBare);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("ReadPage", "ReadPageBare", "ReadPage", "bare SQLite", 1.5);
    reporter.PrintRatio("SavePage", "SavePageBare", "SavePage", "bare SQLite", 1.5);
    benchmark::Shutdown();
    return 0;
}
