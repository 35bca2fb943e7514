// What the history of the settings store costs, each case with the history and without it in one
// run (NORVO_BENCH_NO_HISTORY set before the store is opened: the connection then makes no
// triggers and records nothing), on a store in the temp folder with synchronous=FULL:
//  - one change of a page's eleven values in one transaction, as an Apply lands (a version each);
//  - one value changed by itself, as a script's single write lands (a version each);
//  - an import of 20,000 new values in one transaction (one version of 20,000 values);
// and the reading side: `norvo history` over 1,000 versions and `show` of the 20,000-value import.

#include "bench/common/RatioReporter.h"
#include "hosts/Command.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using namespace platform;

std::string StorePath(const char* name) {
    return (std::filesystem::temp_directory_path() / ("norvo-bench-history-" + std::to_string(getpid()) + "-" + name))
        .string();
}

void Remove(const std::string& path) {
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(path + suffix);
}

/// A fresh store, recording its history or not.
struct Store {
    std::string path;
    std::unique_ptr<Registry> registry;
    Store(const char* name, bool history) : path(StorePath(name)) {
        Remove(path);
        if (history)
            unsetenv("NORVO_BENCH_NO_HISTORY");
        else
            setenv("NORVO_BENCH_NO_HISTORY", "1", 1);
        std::string error;
        registry = OpenSqliteRegistry(path, &error);
        if (!registry) {
            std::fprintf(stderr, "%s\n", error.c_str());
            std::exit(1);
        }
    }
    ~Store() {
        registry.reset();
        unsetenv("NORVO_BENCH_NO_HISTORY");
        Remove(path);
    }
    HKEY Key(const std::string& subKey) {
        HKEY key = 0;
        registry->CreateKey(HKEY_LOCAL_MACHINE, subKey, "", KEY_ALL_ACCESS, &key, nullptr);
        return key;
    }
};

void PageApply(benchmark::State& state) {
    Store s("apply.db", state.range(0) != 0);
    HKEY key = s.Key("Software\\Norvo\\Gateway\\3.0\\Logging");
    std::uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        s.registry->Atomically([&] {
            for (int i = 0; i < 11; ++i) {
                std::uint32_t v = n * 16 + static_cast<std::uint32_t>(i);
                s.registry->SetValue(key, "Value" + std::to_string(i), REG_DWORD,
                                     reinterpret_cast<const std::uint8_t*>(&v), 4);
            }
            return ERROR_SUCCESS;
        });
    }
    s.registry->CloseKey(key);
}

void SingleWrite(benchmark::State& state) {
    Store s("single.db", state.range(0) != 0);
    HKEY key = s.Key("Software\\Norvo\\Gateway\\3.0\\Cache");
    std::uint32_t n = 0;
    for (auto _ : state) {
        ++n;
        s.registry->SetValue(key, "DaysCached", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&n), 4);
    }
    s.registry->CloseKey(key);
}

std::string ImportText() {
    std::string text = "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\Wide]\r\n";
    for (int i = 0; i < 20000; ++i)
        text += "\"value" + std::to_string(i) + "\"=\"some text of value " + std::to_string(i) + "\"\r\n";
    return text;
}

void Import20000(benchmark::State& state) {
    const std::string text = ImportText();
    for (auto _ : state) {
        state.PauseTiming();
        {
            Store s("import.db", state.range(0) != 0);
            state.ResumeTiming();
            RegFileError error;
            if (!ImportRegFile(*s.registry, text, &error))
                state.SkipWithError("the import failed");
            state.PauseTiming();
        }
        state.ResumeTiming();
    }
}

/// Runs `norvo history ARGS` on `path` with its output thrown away.
void RunHistory(const std::string& path, const hosts::Args& args) {
    SetRegistryPath(path);
    std::fflush(stdout);
    int saved = dup(1), null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    int status = hosts::RunHistoryCommand(args);
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(null);
    if (status != 0)
        std::fprintf(stderr, "norvo history failed: %d\n", status);
}

void HistoryList1000(benchmark::State& state) {
    Store s("list.db", true);
    HKEY key = s.Key("Software\\Norvo\\Gateway\\3.0\\Cache");
    for (std::uint32_t n = 0; n < 1000; ++n)
        s.registry->SetValue(key, "DaysCached", REG_DWORD, reinterpret_cast<const std::uint8_t*>(&n), 4);
    s.registry->CloseKey(key);
    for (auto _ : state)
        RunHistory(s.path, {});
    SetRegistryPath("");
}

void HistoryShowImport(benchmark::State& state) {
    Store s("show.db", true);
    RegFileError error;
    ImportRegFile(*s.registry, ImportText(), &error);
    for (auto _ : state)
        RunHistory(s.path, {"show", "1"});
    SetRegistryPath("");
}

BENCHMARK(PageApply)->ArgName("history")->Arg(1)->Arg(0);
BENCHMARK(SingleWrite)->ArgName("history")->Arg(1)->Arg(0);
BENCHMARK(Import20000)->ArgName("history")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(HistoryList1000)->Unit(benchmark::kMillisecond);
BENCHMARK(HistoryShowImport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    bench_support::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("PageApply/history:1", "PageApply/history:0", "an Apply of one page", "without history", 1.3);
    reporter.PrintRatio("SingleWrite/history:1", "SingleWrite/history:0", "a single write", "without history", 1.3);
    reporter.PrintRatio("Import20000/history:1/iterations:5", "Import20000/history:0/iterations:5",
                        "an import of 20,000 values", "without history", 1.5);
    benchmark::Shutdown();
    return 0;
}
