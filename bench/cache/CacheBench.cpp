// The cache store at scale: the refresh of a generated store of 200,000 documents in a few hundred
// host directories against the bare walker (the floor for that work on this machine), and the
// load of a 1,000,000-line index, with the memory the tree takes. Then micro-benchmarks of the
// naming rule.
//
// Goals: refresh within 1.3 times the bare walker; load at a million lines a second or faster.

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
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kHosts = 400;
constexpr int kDocumentsPerHost = 500; // 200,000 documents
constexpr int kIndexLines = 1'000'000;
constexpr int kIndexHosts = 300;
constexpr int kRounds = 5;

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

using bench_support::Median;
using bench_support::StatusKilobytes;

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

void MeasureRefresh(const std::filesystem::path& root) {
    std::printf("generating %d documents in %d host directories below %s ...\n", kHosts * kDocumentsPerHost, kHosts,
                root.c_str());
    auto t0 = std::chrono::steady_clock::now();
    long documents = GenerateStore(root);
    std::printf("  %ld documents written in %.1f s\n", documents, Seconds(std::chrono::steady_clock::now() - t0));

    CountingPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    std::atomic<bool> stop{false};
    SilentProgress progress;
    const std::string rootText = root.string() + "/";

    BareWalk(rootText.c_str()); // both start from a warm page cache
    std::vector<double> bare, refresh;
    long lines = 0;
    for (int round = 0; round < kRounds; ++round) {
        auto a = std::chrono::steady_clock::now();
        lines = BareWalk(rootText.c_str());
        auto b = std::chrono::steady_clock::now();
        cache::RefreshResult result = cache::RefreshCacheIndex(rootText, progress, stop);
        auto c = std::chrono::steady_clock::now();
        if (result != cache::RefreshResult::Completed) {
            std::printf("refresh failed\n");
            std::exit(1);
        }
        bare.push_back(Seconds(b - a));
        refresh.push_back(Seconds(c - b));
    }
    std::uintmax_t indexBytes = std::filesystem::file_size(root / "!Proxy.fat");
    double bareMedian = Median(bare), refreshMedian = Median(refresh);
    std::printf("refresh of %ld documents (median of %d rounds):\n", lines, kRounds);
    std::printf("  bare C walker  %8.1f ms  (%.0f files/s)\n", bareMedian * 1e3,
                static_cast<double>(lines) / bareMedian);
    std::printf("  refresh        %8.1f ms  (%.0f files/s), index %ju bytes, %d messages\n", refreshMedian * 1e3,
                static_cast<double>(lines) / refreshMedian, indexBytes, presenter.shown);
    std::printf("  ratio refresh / bare walker: %.2f (goal <= 1.30; best rounds %.2f)\n", refreshMedian / bareMedian,
                *std::min_element(refresh.begin(), refresh.end()) / *std::min_element(bare.begin(), bare.end()));
}

void MeasureLoad(const std::filesystem::path& root) {
    GenerateIndex(root);
    std::uintmax_t indexBytes = std::filesystem::file_size(root / "!Proxy.fat");
    const std::string rootText = root.string() + "/";
    std::atomic<bool> stop{false};
    SilentProgress progress;

    std::vector<double> times;
    std::size_t items = 0, treeBytes = 0;
    long rssGrowth = 0;
    for (int round = 0; round < 3; ++round) {
        long rssBefore = StatusKilobytes("VmRSS:");
        cache::CacheTree tree;
        auto a = std::chrono::steady_clock::now();
        cache::LoadResult result = cache::LoadCacheIndex(rootText, tree, progress, stop);
        auto b = std::chrono::steady_clock::now();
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
    std::printf("  %8.1f ms  = %.2f million lines/s (goal >= 1.00)\n", median * 1e3, kIndexLines / median / 1e6);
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
    benchmark::Initialize(&argc, argv);
    {
        ScratchDir scratch;
        MeasureRefresh(scratch.Path());
    }
    {
        ScratchDir scratch;
        MeasureLoad(scratch.Path());
    }
    std::fflush(stdout);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
