// `norvo cache`: the cache store's naming rule, its refresh and its load, as the cache browser
// does them, from the command line.

#include "cache/CacheIndexLoader.h"
#include "cache/CacheName.h"
#include "cache/CacheProgress.h"
#include "cache/CacheRefresh.h"
#include "cache/CacheTree.h"
#include "hosts/Command.h"
#include "platform/Presenter.h"
#include "resources/Strings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>

namespace hosts {
namespace {

constexpr int kAskRefresh = 133;
constexpr int kStatusAdded = 137;
constexpr int kStatusRefreshingTree = 139;
constexpr int kStatusInterrupted = 151;

std::atomic<bool> g_stopRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop request is set from a signal handler");

extern "C" void RequestStop(int) {
    g_stopRequest.store(true);
}

// Ctrl-C asks the running job to stop, as the browser's stop request does: a refresh then ends
// its index with the two note lines instead of leaving it cut off. A second Ctrl-C ends the
// process as usual.
class InterruptStopsJob {
public:
    InterruptStopsJob() {
        g_stopRequest.store(false);
        struct sigaction action {};
        action.sa_handler = RequestStop;
        action.sa_flags = SA_RESETHAND;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &m_previous);
    }
    InterruptStopsJob(const InterruptStopsJob&) = delete;
    InterruptStopsJob& operator=(const InterruptStopsJob&) = delete;
    ~InterruptStopsJob() { sigaction(SIGINT, &m_previous, nullptr); }

private:
    struct sigaction m_previous {};
};

// One line on a terminal's stderr: a bar and the current status, redrawn at most ten times a
// second. Nothing at all when stderr is no terminal, so that scripts see only results.
class TerminalProgress : public cache::CacheProgress {
public:
    TerminalProgress() : m_enabled(isatty(STDERR_FILENO) == 1) {}
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;
    ~TerminalProgress() override {
        if (m_drawn)
            std::fputc('\n', stderr);
    }

    void SetStepSize(int size) override { m_counter.SetStepSize(size); }
    void Step() override {
        m_counter.Step();
        Draw(false);
    }
    void Reset() override {
        m_counter.Reset();
        Draw(false);
    }
    void ShowStatus(std::string_view text, bool repaint) override {
        m_text = text;
        Draw(repaint);
    }
    void ShowStatusMessage(int id, std::string_view argument, cache::StatusMark mark) override {
        if (!m_enabled)
            return;
        // One "Added" message per document: format only those that will be drawn.
        if (id == kStatusAdded && !Due()) {
            Step();
            return;
        }
        CacheProgress::ShowStatusMessage(id, argument, mark);
    }

private:
    bool Due() const { return std::chrono::steady_clock::now() - m_lastDraw >= std::chrono::milliseconds(100); }

    void Draw(bool now) {
        if (!m_enabled || (!now && !Due()))
            return;
        m_lastDraw = std::chrono::steady_clock::now();
        int columns = 80;
        winsize size{};
        if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
            columns = size.ws_col;
        constexpr int kBar = 20;
        int filled = m_counter.Position() * kBar / cache::ProgressCounter::kMaximum;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kBar - filled), ' ') + "] ";
        std::string text = TerminalText(m_text);
        int room = columns - static_cast<int>(line.size()) - 1;
        if (room > 0)
            line += text.substr(0, static_cast<std::size_t>(room));
        line += "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }

    bool m_enabled;
    bool m_drawn = false;
    cache::ProgressCounter m_counter;
    std::string m_text;
    std::chrono::steady_clock::time_point m_lastDraw{};
};

int Usage(const std::string& problem) {
    UsageError("cache: " + problem);
    std::fprintf(stderr, "usage: norvo cache hash TEXT | file ROOT ADDRESS | refresh ROOT | list ROOT\n");
    return kUsageError;
}

int Hash(const std::string& text) {
    // The naming rule hashes only texts of four bytes or more; shorter ones have no hash.
    if (text.size() < 4)
        return Usage("hash needs a TEXT of at least 4 characters");
    std::printf("%08X\n", cache::CacheNameHash(text));
    return 0;
}

int File(const std::string& root, const std::string& address) {
    cache::CacheFile file = cache::CacheFileForUrl(root, address);
    std::string path = cache::LocateCacheFile(file.path).value_or(file.path);
    std::printf("%s %s\n", TerminalText(path).c_str(), file.kind == cache::CacheDocumentKind::Http ? "HTTP" : "FTP");
    return 0;
}

int Refresh(const std::string& root) {
    InterruptStopsJob interrupt;
    cache::RefreshResult result;
    {
        TerminalProgress progress;
        result = cache::RefreshCacheIndex(root, progress, g_stopRequest);
    }
    switch (result) {
    case cache::RefreshResult::Completed:
        return 0;
    case cache::RefreshResult::Stopped:
        return Failure(std::string(resources::LoadMessage(kStatusInterrupted)));
    case cache::RefreshResult::IndexFailed:
        break; // the presenter has shown why
    }
    return 1;
}

int List(const std::string& root) {
    InterruptStopsJob interrupt;
    cache::CacheTree tree;
    cache::LoadResult loaded;
    bool refreshFailed = false;
    {
        TerminalProgress progress;
        loaded = cache::LoadCacheIndex(root, tree, progress, g_stopRequest);
        // Without an index the browser offers to build one, then shows what it built.
        if (loaded == cache::LoadResult::NoIndex &&
            platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, resources::LoadMessage(kAskRefresh),
                                                     platform::Buttons::OkCancel,
                                                     platform::Icon::None) == platform::Answer::Ok) {
            g_stopRequest.store(false);
            cache::RefreshResult refreshed = cache::RefreshCacheIndex(root, progress, g_stopRequest);
            if (refreshed == cache::RefreshResult::Completed) {
                progress.ShowStatusMessage(kStatusRefreshingTree, {}, cache::StatusMark::Plain);
                loaded = cache::LoadCacheIndex(root, tree, progress, g_stopRequest);
            } else {
                refreshFailed = true;
                loaded = refreshed == cache::RefreshResult::Stopped ? cache::LoadResult::Stopped : loaded;
            }
        }
    }
    // Index lines are text of the file: none may move the cursor or pass for an item of the tree.
    std::fputs(tree.Format([](std::string_view text) { return TerminalText(text); }).c_str(), stdout);
    std::fflush(stdout);

    switch (loaded) {
    case cache::LoadResult::Loaded:
    case cache::LoadResult::NoIndex:
        return refreshFailed ? 1 : 0;
    case cache::LoadResult::NoRoot:
        return Failure(std::string(resources::LoadMessage(141)));
    case cache::LoadResult::NoSiteArray:
    case cache::LoadResult::SiteArrayFull:
        return Failure(std::string(resources::LoadMessage(142)));
    case cache::LoadResult::Stopped:
        break;
    }
    return Failure(std::string(resources::LoadMessage(kStatusInterrupted)));
}

} // namespace

int RunCacheCommand(const Args& args) {
    if (args.empty())
        return Usage("missing subcommand");
    const std::string& sub = args[0];
    if (sub == "hash")
        return args.size() == 2 ? Hash(args[1]) : Usage("hash takes TEXT");
    if (sub == "file")
        return args.size() == 3 ? File(args[1], args[2]) : Usage("file takes ROOT ADDRESS");
    if (sub == "refresh")
        return args.size() == 2 ? Refresh(args[1]) : Usage("refresh takes ROOT");
    if (sub == "list")
        return args.size() == 2 ? List(args[1]) : Usage("list takes ROOT");
    return Usage("unknown subcommand '" + sub + "'");
}

} // namespace hosts
