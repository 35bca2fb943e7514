// WiseGetConfig followed by WiseSetConfig in-process, against the same registry work done bare:
// the same number of key opens, value reads and value writes on the same keys, straight through
// platform::Registry (the SQLite store) with nothing of the library around them. Prints the ratio.
//
// One get and one set open 12 keys, read 15 values and write 17: get reads "Resources", three
// "\Cache" values, two "\POP3" values and seven "\RAS" values; set writes "\Cache" and the
// resource list twice (reading the list first each time to keep its bridges), two "\POP3" values
// and seven "\RAS" values. The library also loads the dial-up stand-in once per get.

#include "access/InstallerVariableBlock.h"
#include "access/KeywordConfig.h"
#include "bench/common/RatioReporter.h"
#include "platform/Registry.h"
#include "platform/SystemLibrary.h"
#include "store/ConfigStore.h"
#include "store/ProtocolKind.h"
#include "store/ResourceRecord.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace platform;

const std::string kRoot = "Software\\Norvo\\Gateway\\3.0";

std::string TempPath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("norvo-bench-access-" + std::to_string(getpid()) + "-" + name))
        .string();
}

/// A store holding a typical configuration, current for the lifetime of this object.
struct Store {
    std::string path = TempPath("store.db");
    std::string phonebook = TempPath("phonebook");
    std::unique_ptr<Registry> registry;
    /// Without `history`, the store records none (NORVO_BENCH_NO_HISTORY), for the comparison.
    explicit Store(bool history = true) {
        if (!history)
            setenv("NORVO_BENCH_NO_HISTORY", "1", 1);
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        std::ofstream(phonebook) << "My ISP\nWork\n";
        setenv("NORVO_PHONEBOOK", phonebook.c_str(), 1);
        std::string error;
        registry = OpenSqliteRegistry(path, &error);
        if (!registry) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
        SetCurrentRegistry(registry.get());
        for (const char* suffix : {"", "\\Resources", "\\Cache", "\\RAS", "\\POP3"})
            store::CreateConfigKey(suffix);
        HKEY key = 0;
        store::OpenConfigKey(&key, KEY_WRITE, "\\Resources");
        auto records = store::DefaultResourceRecords();
        records.push_back({store::KindTcpBridge, 9000, 23, 300, 0, "bridge.example"});
        store::WriteConfigBinary(key, "Resources", store::EncodeResourceRecords(records));
        store::WriteConfigBinary(key, "Default Group", store::EncodeResourceRecords(records));
        store::CloseConfigKey(key);
    }
    ~Store() {
        unsetenv("NORVO_BENCH_NO_HISTORY");
        SetCurrentRegistry(nullptr);
        registry.reset();
        for (const char* suffix : {"", "-wal", "-shm"})
            std::filesystem::remove(path + suffix);
        std::filesystem::remove(phonebook);
    }
};

/// A host's block with room for the 32 variables of a get.
struct Block {
    std::vector<char> names = std::vector<char>(64 * 32);
    std::vector<char> values = std::vector<char>(64 * 4096);
    hlp::InstallerVariableBlock block{};
    Block() {
        block.maxVariables = 64;
        block.nameSlotWidth = 32;
        block.valueSlotWidth = 4096;
        block.nameTable = names.data();
        block.valueTable = values.data();
    }
};

void WiseGetThenSet(benchmark::State& state) {
    Store s(state.range(0) != 0);
    ScopedLibraryDirectory libraries(ModuleDirectory(reinterpret_cast<const void*>(&WiseGetThenSet)));
    for (auto _ : state) {
        Block b;
        hlp::WiseGetConfig(&b.block);
        hlp::WiseSetConfig(&b.block);
        benchmark::DoNotOptimize(b.block.variableCount);
    }
}

/// The same without the dial-up stand-in (its load is the library's largest cost beyond the store).
void WiseGetThenSetWithoutDialup(benchmark::State& state) {
    Store s;
    ScopedLibraryDirectory libraries("/nonexistent");
    for (auto _ : state) {
        Block b;
        hlp::WiseGetConfig(&b.block);
        hlp::WiseSetConfig(&b.block);
        benchmark::DoNotOptimize(b.block.variableCount);
    }
}

/// The same opens, reads and writes, bare.
void BareRegistry(benchmark::State& state) {
    Store s;
    Registry& r = CurrentRegistry();
    const std::vector<std::uint8_t> list = [] {
        auto records = store::DefaultResourceRecords();
        return store::EncodeResourceRecords(records);
    }();
    const std::uint8_t dword[4] = {1, 0, 0, 0};
    const std::uint8_t text[] = "text";
    auto open = [&r](const std::string& suffix, REGSAM access) {
        HKEY key = 0;
        r.OpenKey(HKEY_LOCAL_MACHINE, kRoot + suffix, access, &key);
        return key;
    };
    auto read = [&r](HKEY key, const char* name) {
        std::uint8_t buffer[4096];
        DWORD size = sizeof buffer;
        r.QueryValue(key, name, nullptr, buffer, &size);
        benchmark::DoNotOptimize(buffer);
    };
    for (auto _ : state) {
        // The get: 4 opens, 13 reads.
        HKEY k = open("\\Resources", KEY_READ);
        read(k, "Resources");
        r.CloseKey(k);
        k = open("\\Cache", KEY_READ);
        for (const char* n : {"MasterProxy", "MasterProxyPort", "DaysCached"})
            read(k, n);
        r.CloseKey(k);
        k = open("\\POP3", KEY_READ);
        for (const char* n : {"POP3CheckTime", "POP3DialTime"})
            read(k, n);
        r.CloseKey(k);
        k = open("\\RAS", KEY_READ);
        for (const char* n :
             {"RASKeepAlive", "RASActive", "RASTimeout", "RASUseDefault", "RASConnName", "RASUserName", "RASPassword"})
            read(k, n);
        r.CloseKey(k);
        // The set: 8 opens, 2 reads, 17 writes.
        for (const char* value : {"Resources", "Default Group"}) {
            k = open("\\Resources", KEY_READ);
            read(k, value);
            r.CloseKey(k);
            k = open("\\Cache", KEY_WRITE);
            r.SetValue(k, "DaysCached", REG_DWORD, dword, 4);
            r.SetValue(k, "MasterProxyPort", REG_DWORD, dword, 4);
            r.SetValue(k, "MasterProxy", REG_SZ, text, sizeof text);
            r.CloseKey(k);
            k = open("\\Resources", KEY_WRITE);
            r.SetValue(k, value, REG_BINARY, list.data(), static_cast<DWORD>(list.size()));
            r.CloseKey(k);
        }
        k = open("\\POP3", KEY_SET_VALUE);
        r.SetValue(k, "POP3CheckTime", REG_DWORD, dword, 4);
        r.SetValue(k, "POP3DialTime", REG_DWORD, dword, 4);
        r.CloseKey(k);
        k = open("\\RAS", KEY_SET_VALUE);
        for (const char* n : {"RASActive", "RASKeepAlive", "RASUseDefault", "RASTimeout"})
            r.SetValue(k, n, REG_DWORD, dword, 4);
        for (const char* n : {"RASUserName", "RASConnName", "RASPassword"})
            r.SetValue(k, n, REG_SZ, text, sizeof text);
        r.CloseKey(k);
    }
}

BENCHMARK(WiseGetThenSet)->ArgName("history")->Arg(1)->Arg(0);
BENCHMARK(WiseGetThenSetWithoutDialup);
BENCHMARK(BareRegistry);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("WiseGetThenSet/history:1", "WiseGetThenSet/history:0", "WiseGetConfig + WiseSetConfig",
                        "the same without history", 1.3);
    reporter.PrintRatio("WiseGetThenSet/history:1", "BareRegistry", "WiseGetConfig + WiseSetConfig", "the bare registry work",
                        2.0);
    benchmark::Shutdown();
    return 0;
}
