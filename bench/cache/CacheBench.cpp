// The cache store at scale: the refresh of a generated store of 200,000 documents in a few hundred
// host directories against the bare single-threaded walker (the floor for that work on one core),
// with a two-thread bare walker beside it to show what a second core gives; and the load of a
// 1,000,000-line index, with the memory the tree takes. Every figure with a goal is printed again
// in one table at the end. Then micro-benchmarks of the naming rule.
//
// Goals: the refresh at 0.6 times the bare walker or less on 2 cores, writing the same index as a
// refresh on one thread; the load at 6 million lines a second or faster; the tree at 40 bytes a
// document or less.

#include "bench/cache/BareWalker.h"
#include "bench/common/Measure.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheName.h"
#include "cache/CacheRefresh.h"
#include "cache/CacheTree.h"
#include "platform/Presenter.h"

#include <algorithm>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHosts = 400;
constexpr int kDocumentsPerHost = 500; // 200,000 documents
constexpr int kIndexLines = 1'000'000;
constexpr int kIndexHosts = 300;
constexpr int kRounds = 5;
constexpr int kColdRounds = 3;
// The goal rows handed to bench_cache_browser, beside the benchmark binaries.
constexpr const char* kGoalHandOver = "bench_cache.goals";

// A scratch directory removed with everything in it, also when the benchmark ends early.
class ScratchDir {
public:
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "norvo-cache-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        m_path = pattern;
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The figures with a goal, printed together at the end.
struct GoalRow {
    std::string measure;
    std::string figure;
    std::string goal;
};
std::vector<GoalRow> g_goals;

std::string Figure(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

using bench_support::Median;

// CPU time of the whole process: all its threads together.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU time of the calling thread: its own work, whatever other processes take from it.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}
using bench_support::StatusKilobytes;

std::string ReadWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteWhole(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        std::perror(path.c_str());
        std::exit(1);
    }
    ::close(fd);
}

// Documents named by the naming rule, with a header and a little body like the proxy stores.
long GenerateStore(const std::filesystem::path& root) {
    std::string body(400, 'b');
    for (int h = 0; h < kHosts; ++h) {
        const std::string host = "www.site" + std::to_string(h) + ".example" + (h % 7 == 0 ? ":8080" : "");
        cache::CacheFile hostDir = cache::CacheFileForUrl(root.string(), "http://" + host + "/");
        std::filesystem::create_directories(std::filesystem::path(hostDir.path).parent_path());
        for (int d = 0; d < kDocumentsPerHost; ++d) {
            const std::string path =
                "/section" + std::to_string(d % 13) + "/page" + std::to_string(d) + (d % 5 == 0 ? ".jpg" : ".html");
            cache::CacheFile file = cache::CacheFileForUrl(root.string(), "http://" + host + path);
            WriteWhole(file.path, host + path +
                                      "\r\nContent-Type: text/html\r\nDate: Mon, 01 Jan 1996 00:00:00 GMT\r\n"
                                      "Content-Length: 400\r\n\r\n" +
                                      body);
        }
    }
    long documents = 0;
    for (const auto& dir : std::filesystem::directory_iterator(root))
        for ([[maybe_unused]] const auto& file : std::filesystem::directory_iterator(dir.path()))
            ++documents;
    return documents;
}

// An index as a refresh writes it: documents grouped by host directory, a few addresses without
// a path, pictures here and there.
void GenerateIndex(const std::filesystem::path& root) {
    std::string text;
    text.reserve(std::size_t{80} * kIndexLines);
    const int perHost = kIndexLines / kIndexHosts + 1;
    for (int line = 0; line < kIndexLines; ++line) {
        int h = line / perHost;
        int d = line % perHost;
        text += "http://www.site" + std::to_string(h) + ".example";
        if (d % 1000 != 999)
            text += "/section" + std::to_string(d % 13) + "/page" + std::to_string(d) + (d % 5 == 0 ? ".jpg" : ".html");
        text += " 0a1b2c3d\\9a2ac3ba.tyr\r\n";
    }
    WriteWhole((root / "!Proxy.fat").string(), text);
}

// Reports nothing, like a display that is not shown; the "Added" messages are still formatted,
// as the base class does.
class SilentProgress : public cache::CacheProgress {};

// Messages of the refresh (files that cannot be read) would go to stderr; there are none here.
class CountingPresenter : public platform::ConsolePresenter {
public:
    platform::Answer ShowMessage(std::string_view, std::string_view, platform::Buttons buttons,
                                 platform::Icon) override {
        ++shown;
        return platform::DefaultAnswer(buttons);
    }
    int shown = 0;
};

// Drops the store's file pages from the page cache, so that the next walk reads the first lines
// from the disk. Only this store's pages go: the machine's other work keeps its cache. Directory
// entries and inodes stay cached (only dropping all caches, as root, would drop them).
bool DropStorePages(const std::filesystem::path& root) {
    bool dropped = true;
    for (const auto& dir : std::filesystem::directory_iterator(root)) {
        if (!dir.is_directory())
            continue;
        for (const auto& file : std::filesystem::directory_iterator(dir.path())) {
            int fd = ::open(file.path().c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            dropped = posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) == 0 && dropped;
            ::close(fd);
        }
    }
    return dropped;
}

struct RefreshTimes {
    std::vector<double> bare, bareTwo, refresh, refreshOne;
};

void MeasureRefresh(const std::filesystem::path& root) {
    std::printf("generating %d documents in %d host directories below %s ...\n", kHosts * kDocumentsPerHost, kHosts,
                root.c_str());
    auto t0 = std::chrono::steady_clock::now();
    long documents = GenerateStore(root);
    ::sync(); // written pages must be clean before they can be dropped
    std::printf("  %ld documents written in %.1f s\n", documents, Seconds(std::chrono::steady_clock::now() - t0));

    CountingPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    std::atomic<bool> stop{false};
    SilentProgress progress;
    const std::string rootText = root.string() + "/";
    const unsigned workers = cache::DefaultRefreshWorkers();

    // The index of a refresh on one thread is the reference the refresh on workers must match.
    if (cache::RefreshCacheIndex(rootText, progress, stop, nullptr, 0) != cache::RefreshResult::Completed) {
        std::printf("refresh failed\n");
        std::exit(1);
    }
    const std::string reference = ReadWhole(root / "!Proxy.fat");

    const auto timed = [](auto&& walk) {
        auto a = std::chrono::steady_clock::now();
        walk();
        return Seconds(std::chrono::steady_clock::now() - a);
    };
    long lines = 0;
    bool sameIndex = true;
    const auto runRounds = [&](bool cold, int rounds) {
        RefreshTimes t;
        for (int round = 0; round < rounds; ++round) {
            const auto prepare = [&] {
                if (cold)
                    DropStorePages(root);
            };
            prepare();
            t.bare.push_back(timed([&] { lines = BareWalk(rootText.c_str()); }));
            prepare();
            t.bareTwo.push_back(timed([&] { BareWalkThreads(rootText.c_str(), 2); }));
            prepare();
            t.refresh.push_back(timed([&] {
                if (cache::RefreshCacheIndex(rootText, progress, stop) != cache::RefreshResult::Completed)
                    std::exit(1);
            }));
            sameIndex = sameIndex && ReadWhole(root / "!Proxy.fat") == reference;
            prepare();
            t.refreshOne.push_back(timed([&] {
                if (cache::RefreshCacheIndex(rootText, progress, stop, nullptr, 0) != cache::RefreshResult::Completed)
                    std::exit(1);
            }));
        }
        return t;
    };

    BareWalk(rootText.c_str()); // the warm rounds start from a warm page cache
    const RefreshTimes warm = runRounds(false, kRounds);
    const bool canDrop = DropStorePages(root);
    const RefreshTimes cold = canDrop ? runRounds(true, kColdRounds) : RefreshTimes{};

    const double bareMedian = Median(warm.bare);
    std::printf("refresh of %ld documents, %u workers (median of %d rounds; cores: %u):\n", lines, workers, kRounds,
                std::thread::hardware_concurrency());
    const auto print = [&](const char* what, const RefreshTimes& t) {
        const double bare = Median(t.bare);
        std::printf("  %s: bare C walker %.1f ms, bare walker on 2 threads %.1f ms (%.2fx), refresh on %u workers "
                    "%.1f ms (%.2fx), refresh on one thread %.1f ms (%.2fx)\n",
                    what, bare * 1e3, Median(t.bareTwo) * 1e3, Median(t.bareTwo) / bare, workers,
                    Median(t.refresh) * 1e3, Median(t.refresh) / bare, Median(t.refreshOne) * 1e3,
                    Median(t.refreshOne) / bare);
    };
    print("warm", warm);
    std::printf("  %.0f files/s bare; index %ju bytes, %s the index of a refresh on one thread; %d messages\n",
                static_cast<double>(lines) / bareMedian, std::filesystem::file_size(root / "!Proxy.fat"),
                sameIndex ? "the same as" : "DIFFERENT FROM", presenter.shown);
    g_goals.push_back({"refresh of 200,000 documents / bare walker, warm",
                       Figure("%.2fx", Median(warm.refresh) / bareMedian) + (sameIndex ? ", same index" : ", INDEX DIFFERS"),
                       "<= 0.60x on 2 cores, the same index bytes"});
    g_goals.push_back({"  two-thread bare walker prototype / bare walker, warm",
                       Figure("%.2fx", Median(warm.bareTwo) / bareMedian), "(what 2 cores give)"});
    if (canDrop) {
        print("cold", cold);
        std::printf("  cold (median of %d rounds): the store's file pages dropped before each walk (posix_fadvise); directory entries "
                    "and inodes stay cached\n", kColdRounds);
        g_goals.push_back({"refresh / bare walker, cold file pages",
                           Figure("%.2fx", Median(cold.refresh) / Median(cold.bare)), "reported beside warm"});
    } else {
        std::printf("  cold: not measured, the store's pages could not be dropped here\n");
        g_goals.push_back({"refresh / bare walker, cold", "not measured (cannot drop pages)", "reported beside warm"});
    }
}

void MeasureLoad(const std::filesystem::path& root) {
    GenerateIndex(root);
    std::uintmax_t indexBytes = std::filesystem::file_size(root / "!Proxy.fat");
    const std::string rootText = root.string() + "/";
    std::atomic<bool> stop{false};
    SilentProgress progress;

    std::vector<double> times, cpuTimes, processCpuTimes;
    std::size_t items = 0, treeBytes = 0;
    long rssGrowth = 0;
    for (int round = 0; round < 3; ++round) {
        long rssBefore = StatusKilobytes("VmRSS:");
        cache::CacheTree tree;
        const double cpuBefore = ThreadCpuSeconds();
        const double processCpuBefore = ProcessCpuSeconds();
        auto a = std::chrono::steady_clock::now();
        cache::LoadResult result = cache::LoadCacheIndex(rootText, tree, progress, stop);
        auto b = std::chrono::steady_clock::now();
        cpuTimes.push_back(ThreadCpuSeconds() - cpuBefore);
        processCpuTimes.push_back(ProcessCpuSeconds() - processCpuBefore);
        if (result != cache::LoadResult::Loaded) {
            std::printf("load failed\n");
            std::exit(1);
        }
        // Later rounds reuse what the allocator kept from the first, so only its growth counts.
        if (round == 0)
            rssGrowth = StatusKilobytes("VmRSS:") - rssBefore;
        times.push_back(Seconds(b - a));
        items = tree.ItemCount();
        treeBytes = tree.MemoryBytes();
    }
    double median = Median(times);
    std::printf("load of a %d-line index (%ju bytes, median of 3):\n", kIndexLines, indexBytes);
    std::printf("  %8.1f ms  = %.2f million lines/s (goal >= 6.00); on the loading thread's own CPU time %.1f ms = "
                "%.2f million lines/s; all threads' CPU time %.1f ms (load average %.1f)\n",
                median * 1e3, kIndexLines / median / 1e6, Median(cpuTimes) * 1e3, kIndexLines / Median(cpuTimes) / 1e6,
                Median(processCpuTimes) * 1e3, LoadAverage());
    g_goals.push_back({"index load in process, 1,000,000 lines", Figure("%.2f M lines/s", kIndexLines / median / 1e6),
                       ">= 6 M lines/s"});
    g_goals.push_back({"tree memory per document, texts included",
                       Figure("%.0f bytes", static_cast<double>(treeBytes) / kIndexLines), "<= 40 bytes"});
    std::printf("  tree: %zu items, %.1f MB held (%.0f bytes an item); process RSS +%.1f MB during the load, "
                "peak RSS %.1f MB\n",
                items, static_cast<double>(treeBytes) / 1e6,
                static_cast<double>(treeBytes) / static_cast<double>(items), static_cast<double>(rssGrowth) / 1e3,
                static_cast<double>(StatusKilobytes("VmHWM:")) / 1e3);
}

void BM_CacheNameHash(benchmark::State& state) {
    const std::string text = "/section7/page123.html";
    for (auto _ : state)
        benchmark::DoNotOptimize(cache::CacheNameHash(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CacheNameHash);

void BM_CacheFileForUrl(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cache::CacheFileForUrl("/var/cache/norvo/", "http://www.site7.example:80/section7/page123.html"));
}
BENCHMARK(BM_CacheFileForUrl);

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // figures show as they come, also into a file
    benchmark::Initialize(&argc, argv);
    // NORVO_BENCH_ONLY=refresh or =load runs that part alone (while working on it).
    const char* only = std::getenv("NORVO_BENCH_ONLY");
    const auto runs = [only](const char* part) { return only == nullptr || std::strcmp(only, part) == 0; };
    if (runs("refresh")) {
        ScratchDir scratch;
        MeasureRefresh(scratch.Path());
    }
    if (runs("load")) {
        ScratchDir scratch;
        MeasureLoad(scratch.Path());
    }
    std::printf("\ngoals of this benchmark:\n");
    std::printf("  %-56s %-26s %s\n", "measure", "figure", "goal");
    for (const GoalRow& row : g_goals)
        std::printf("  %-56s %-26s %s\n", row.measure.c_str(), row.figure.c_str(), row.goal.c_str());
    // bench_cache_browser, run next by `./dev bench`, prints these rows again with its own in one
    // table: `norvo cache list` and the browser at ten million documents.
    const std::string handOver =
        (std::filesystem::read_symlink("/proc/self/exe").parent_path() / kGoalHandOver).string();
    if (std::FILE* out = std::fopen(handOver.c_str(), "w")) {
        for (const GoalRow& row : g_goals)
            std::fprintf(out, "%s\t%s\t%s\n", row.measure.c_str(), row.figure.c_str(), row.goal.c_str());
        std::fclose(out);
    }
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
