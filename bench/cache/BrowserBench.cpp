// The cache browser at scale: the load of a generated index of 1,000,000 documents in 2,000
// sites into the browse display, measured against `norvo cache list` on the same index in the
// same run; then an index of 10,000,000 documents in 20,000 sites (the index alone is generated,
// not ten million document files). Figures beside their goals:
//  - 1 M: the longest stall of the window's event loop during the whole load (a 1 ms timer
//    measures the gaps between its ticks; goal: under 50 ms), the time from the start of the
//    load to the first site items in the tree (goal: within 200 ms), the whole load against
//    `norvo cache list` (goal: at most 1.5 times), the process's memory for the loaded tree
//    (goal: under 150 MB), find over all addresses (goal: under 100 ms), and `norvo cache list`
//    itself, end to end to /dev/null (goal: 2.5 million lines a second or more);
//  - 10 M: the longest stall (goal: under 50 ms), the first site items (goal: within 200 ms),
//    the resident memory above the empty window once loaded (goal: 600 MB at most) and find over
//    all addresses (goal: under 250 ms).
// The goal table of bench_cache, run before it by `./dev bench`, is printed again with these rows
// at the end, as one table.

#include "bench/common/Measure.h"
#include "cache/browser/CCacheBrowser.h"
#include "cache/browser/CacheTreeModel.h"
#include "platform/Presenter.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr int kDocuments = 1'000'000;
constexpr int kSites = 2'000;
constexpr int kLargeDocuments = 10'000'000;
constexpr int kLargeSites = 20'000;
constexpr int kRounds = 3;
// The goal rows bench_cache leaves beside the benchmark binaries.
constexpr const char* kGoalHandOver = "bench_cache.goals";

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

using bench_support::Median;
using bench_support::StatusKilobytes;

// An index as a refresh writes it: the documents of a host directory together, in file-name
// (hash) order, so that a site's documents arrive unsorted; a few pictures. Written in pieces:
// ten million lines are most of a gigabyte.
std::string GenerateIndex(const std::filesystem::path& root, int documents, int sites) {
    std::ofstream out(root / "!Proxy.fat", std::ios::binary);
    std::string text;
    const int perSite = documents / sites;
    // A prime above the number of sites: every site gets a name of its own.
    const int names = sites <= 2'000 ? 10'007 : 100'003;
    for (int s = 0; s < sites; ++s) {
        const std::string site = "http://www.site" + std::to_string((static_cast<long>(s) * 7919) % names) + ".example";
        for (int d = 0; d < perSite; ++d) {
            int page = (d * 211) % perSite;
            text += site + "/section" + std::to_string(page % 13) + "/page" + std::to_string(page) +
                    (page % 5 == 0 ? ".jpg" : ".html") + " 0a1b2c3d\\9a2ac3ba.tyr\r\n";
        }
        if (text.size() > (std::size_t{8} << 20)) {
            out << text;
            text.clear();
        }
    }
    out << text;
    return root.string() + "/";
}

// `norvo cache list ROOT` with its output to /dev/null, as a script would run it.
// `cpuMs`, when given, receives the CPU time the command took (user and system, all threads).
double TimeCacheList(const std::string& norvo, const std::string& root, double* cpuMs = nullptr) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<std::string> args = {norvo, "cache", "list", root};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    auto start = Clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, norvo.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    posix_spawn_file_actions_destroy(&actions);
    if (cpuMs != nullptr)
        *cpuMs = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                 static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "norvo cache list failed\n");
        std::exit(1);
    }
    return Ms(Clock::now() - start);
}

// CPU time of the calling thread: the window's own work between two ticks, whatever other
// processes on a busy machine take from it.
double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double ProcessCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double LoadAverage() {
    double load = 0;
    std::ifstream("/proc/loadavg") >> load;
    return load;
}

struct WidgetLoad {
    double total = 0, firstSites = 0, longestStall = 0, longestWork = 0;
    long rssGrowthKb = 0, rssAboveEmptyKb = 0;
    std::size_t items = 0, treeBytes = 0;
    double findRare = 0, findCommon = 0, findCpu = 0; // findCpu: both finds and the reset, all threads
    std::size_t rareMatches = 0, commonMatches = 0;
};

WidgetLoad LoadIntoWidget(const std::string& root, bool measureFind) {
    WidgetLoad result;
    QPixmap strip(128, 16);
    strip.fill(Qt::white);
    long rssBefore = StatusKilobytes("VmRSS:");
    auto* browser = new cache::CCacheBrowser(strip);
    browser->resize(500, 400);
    browser->show();
    QCoreApplication::processEvents();
    browser->SetRootPath(root);
    const long rssEmpty = StatusKilobytes("VmRSS:");

    QEventLoop loop;
    QObject::connect(browser, &cache::CCacheBrowser::jobFinished, &loop, &QEventLoop::quit);
    QElapsedTimer sinceStart;
    QTimer heartbeat;
    heartbeat.setInterval(1);
    qint64 lastTick = 0;
    double lastCpu = ThreadCpuMs();
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        qint64 now = sinceStart.nsecsElapsed();
        double cpu = ThreadCpuMs();
        result.longestWork = std::max(result.longestWork, cpu - lastCpu);
        lastCpu = cpu;
        if (std::getenv("BENCH_STALLS") && now - lastTick > 20'000'000)
            std::fprintf(stderr, "stall %.1f ms ending at %.1f ms\n", static_cast<double>(now - lastTick) / 1e6,
                         static_cast<double>(now) / 1e6);
        result.longestStall = std::max(result.longestStall, static_cast<double>(now - lastTick) / 1e6);
        lastTick = now;
        if (result.firstSites == 0) {
            const cache::CacheTree& tree = browser->Model()->Tree();
            if (tree.RootItem() != cache::CacheTree::kNoItem && !tree.Children(tree.RootItem()).empty())
                result.firstSites = static_cast<double>(now) / 1e6;
        }
    });
    heartbeat.start();
    sinceStart.start();
    auto start = Clock::now();
    browser->Build();
    loop.exec();
    result.total = Ms(Clock::now() - start);
    heartbeat.stop();
    QCoreApplication::processEvents();
    result.rssGrowthKb = StatusKilobytes("VmRSS:") - rssBefore;
    result.rssAboveEmptyKb = StatusKilobytes("VmRSS:") - rssEmpty;
    result.items = browser->Model()->Tree().ItemCount();
    result.treeBytes = browser->Model()->Tree().MemoryBytes();

    if (measureFind) {
        const double cpuBefore = ProcessCpuMs();
        auto a = Clock::now();
        result.rareMatches = browser->Model()->SetFilter("page499.");
        auto b = Clock::now();
        result.commonMatches = browser->Model()->SetFilter("SECTION7/");
        auto c = Clock::now();
        browser->Model()->SetFilter({});
        result.findRare = Ms(b - a);
        result.findCommon = Ms(c - b);
        result.findCpu = ProcessCpuMs() - cpuBefore;
    }
    delete browser;
    return result;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    platform::ConsolePresenter console;
    platform::ScopedPresenter presenter(console);

    std::string pattern = (std::filesystem::temp_directory_path() / "norvo-browser-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::filesystem::path scratch = pattern;
    const std::string norvo = (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "norvo").string();

    std::error_code ignored;
    // NORVO_BENCH_ONLY=10m runs the ten-million case alone (while working on it).
    const char* only = std::getenv("NORVO_BENCH_ONLY");
    const bool small = only == nullptr || std::strcmp(only, "10m") != 0;
    double listRate = 0;
    if (small) {
        std::printf("generating an index of %d documents in %d sites ...\n", kDocuments, kSites);
        const std::string root = GenerateIndex(scratch, kDocuments, kSites);
        TimeCacheList(norvo, root); // both start from a warm page cache

        std::vector<double> cli, cliCpu, widget;
        WidgetLoad first;
        for (int round = 0; round < kRounds; ++round) {
            double cpu = 0;
            cli.push_back(TimeCacheList(norvo, root, &cpu));
            cliCpu.push_back(cpu);
            WidgetLoad load = LoadIntoWidget(root, round == 0);
            if (round == 0)
                first = load;
            widget.push_back(load.total);
            first.longestStall = std::max(first.longestStall, load.longestStall);
            first.longestWork = std::max(first.longestWork, load.longestWork);
            first.firstSites = std::max(first.firstSites, load.firstSites);
        }

        const double cliMedian = Median(cli), widgetMedian = Median(widget);
        listRate = kDocuments / cliMedian / 1e3;
        std::printf("cache browser, %zu items (median of %d rounds; stalls and first sites: worst round):\n", first.items,
                    kRounds);
        std::printf("  longest stall of the event loop during the load  %7.1f ms   (goal < 50 ms)\n", first.longestStall);
        std::printf("    of which the window thread's own work           %7.1f ms   (the rest: other processes; load "
                    "average %.1f)\n",
                    first.longestWork, LoadAverage());
        std::printf("  first site items in the tree after               %7.1f ms   (goal < 200 ms)\n", first.firstSites);
        std::printf("  whole load into the widget                        %7.1f ms\n", widgetMedian);
        std::printf("  norvo cache list on the same index                %7.1f ms = %.2f million lines/s (goal >= 2.50); "
                    "its CPU time %.1f ms\n",
                    cliMedian, listRate, Median(cliCpu));
        std::printf("  ratio widget / norvo cache list: %.2f (goal <= 1.50)\n", widgetMedian / cliMedian);
        std::printf("  memory of the loaded tree: process RSS +%.1f MB (tree holds %.1f MB)  (goal < 150 MB)\n",
                    static_cast<double>(first.rssGrowthKb) / 1e3, static_cast<double>(first.treeBytes) / 1e6);
        std::printf("  find over all addresses: %.1f ms for %zu matches, %.1f ms for %zu matches  (goal < 100 ms)\n",
                    first.findRare, first.rareMatches, first.findCommon, first.commonMatches);
        std::filesystem::remove(scratch / "!Proxy.fat");
    }

    // Ten million documents: the index alone, no document files.
    std::printf("generating an index of %d documents in %d sites (the index only, no document files) ...\n",
                kLargeDocuments, kLargeSites);
    const std::string largeRoot = GenerateIndex(scratch, kLargeDocuments, kLargeSites);
    const std::uintmax_t largeBytes = std::filesystem::file_size(scratch / "!Proxy.fat");
    WidgetLoad large = LoadIntoWidget(largeRoot, true);
    std::filesystem::remove_all(scratch, ignored);
    std::printf("cache browser, %zu items from a %.0f MB index (one round):\n", large.items,
                static_cast<double>(largeBytes) / 1e6);
    std::printf("  longest stall of the event loop during the load  %7.1f ms   (goal < 50 ms; window thread's own "
                "work %.1f ms)\n",
                large.longestStall, large.longestWork);
    std::printf("  first site items in the tree after               %7.1f ms   (goal < 200 ms)\n", large.firstSites);
    std::printf("  whole load into the widget                        %7.1f ms\n", large.total);
    std::printf("  resident memory above the empty window, loaded    %7.1f MB   (goal <= 600 MB; tree holds %.1f MB)\n",
                static_cast<double>(large.rssAboveEmptyKb) / 1e3, static_cast<double>(large.treeBytes) / 1e6);
    std::printf("  find over all addresses: %.1f ms for %zu matches, %.1f ms for %zu matches  (goal < 250 ms); "
                "CPU time of both, all threads: %.1f ms\n",
                large.findRare, large.rareMatches, large.findCommon, large.commonMatches, large.findCpu);

    // One table: bench_cache's rows (when it ran just before) and these.
    struct Row {
        std::string measure, figure, goal;
    };
    std::vector<Row> rows;
    const std::filesystem::path handOver =
        std::filesystem::read_symlink("/proc/self/exe").parent_path() / kGoalHandOver;
    {
        std::ifstream in(handOver);
        for (std::string line; std::getline(in, line);) {
            const std::size_t a = line.find('\t');
            const std::size_t b = a == std::string::npos ? a : line.find('\t', a + 1);
            if (b != std::string::npos)
                rows.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
        }
    }
    const bool handedOver = !rows.empty();
    std::filesystem::remove(handOver, ignored); // rows of this run only, never of an earlier one
    char figure[64];
    const auto add = [&](const char* measure, const char* format, double value, const char* goal) {
        std::snprintf(figure, sizeof figure, format, value);
        rows.push_back({measure, figure, goal});
    };
    add("norvo cache list, 1,000,000 lines to /dev/null", "%.2f M lines/s", listRate, ">= 2.5 M lines/s");
    add("browser, 10 M documents: longest stall", "%.1f ms", large.longestStall, "< 50 ms");
    add("browser, 10 M: first site items shown", "%.1f ms", large.firstSites, "< 200 ms");
    add("browser, 10 M: resident memory above the empty window", "%.0f MB",
        static_cast<double>(large.rssAboveEmptyKb) / 1e3, "<= 600 MB");
    add("browser, 10 M: find over all addresses (slower of two)", "%.1f ms", std::max(large.findRare, large.findCommon),
        "< 250 ms");
    std::printf("\ngoals of the cache (%s; load average %.1f):\n",
                handedOver ? "bench_cache's rows from the run just before" : "bench_cache did not run before this",
                LoadAverage());
    std::printf("  %-56s %-26s %s\n", "measure", "figure", "goal");
    for (const Row& row : rows)
        std::printf("  %-56s %-26s %s\n", row.measure.c_str(), row.figure.c_str(), row.goal.c_str());
    return 0;
}
