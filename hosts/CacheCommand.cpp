// `norvo cache`: the cache store's naming rule, its refresh and its load, as the cache browser
// does them, from the command line.

#include "cache/CacheIndex.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheJobRunner.h"
#include "cache/CacheName.h"
#include "cache/CacheProgress.h"
#include "cache/CacheRefresh.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"
#include "hosts/Command.h"
#include "platform/Console.h"
#include "platform/FileSystem.h"
#include "platform/Presenter.h"
#include "resources/Strings.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

namespace hosts {
namespace {

constexpr auto kDrawEvery = std::chrono::milliseconds(100);
constexpr auto kLookEvery = std::chrono::milliseconds(5);

std::atomic<bool> g_stopRequest{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop request is set from a signal handler");

void RequestStop() {
    g_stopRequest.store(true);
}

// Ctrl-C asks the running job to stop, as the browser's stop request does: a refresh then ends
// its index with the two note lines instead of leaving it cut off. A second Ctrl-C ends the
// process as usual.
class InterruptStopsJob {
    // The request is cleared before the handler is in place.
    struct Cleared {
        Cleared() { g_stopRequest.store(false); }
    } m_cleared;
    platform::InterruptHandler m_handler{&RequestStop};
};

// One line on a terminal's stderr: a bar and the job's current status, redrawn at most ten times
// a second. Nothing at all when stderr is no terminal, so that scripts see only results.
class TerminalLine {
public:
    TerminalLine() : m_enabled(platform::IsTerminal(stderr)) {}
    TerminalLine(const TerminalLine&) = delete;
    TerminalLine& operator=(const TerminalLine&) = delete;
    ~TerminalLine() { EndLine(); }

    void Draw(const cache::CacheProgressSink::Status& status) {
        if (status.changed)
            m_text = status.text;
        if (!m_enabled)
            return;
        DrawBar(status.position * kBar / cache::ProgressCounter::kMaximum, TerminalText(m_text));
    }

    /// The job's last status, as it stands when the job has ended.
    const std::string& Text() const { return m_text; }

    /// A job that has run to its end: the bar ends full, without the status, which a narrow
    /// terminal would cut; the caller prints what is to be said on lines of its own.
    void Completed() {
        if (m_enabled)
            DrawBar(kBar, {});
        EndLine();
    }

private:
    static constexpr int kBar = 20;

    void DrawBar(int filled, const std::string& text) {
        int columns = platform::TerminalColumns(stderr);
        if (columns <= 0)
            columns = 80;
        std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                           std::string(static_cast<std::size_t>(kBar - filled), ' ') + "]";
        int room = columns - static_cast<int>(line.size()) - 2;
        if (room > 0 && !text.empty())
            line += " " + text.substr(0, static_cast<std::size_t>(room));
        line += "\x1b[K";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
        m_drawn = true;
    }
    void EndLine() {
        if (m_drawn)
            std::fputc('\n', stderr);
        m_drawn = false;
    }

    bool m_enabled;
    bool m_drawn = false;
    std::string m_text;
};

// Runs a cache job on a worker as the browser does, this thread drawing its progress from the
// sink and showing its messages through the presenter. Ctrl-C becomes the job's stop request.
int RunJob(cache::CacheJobRunner& runner, TerminalLine& terminal, const std::string& root,
           cache::CacheJobRunner::Job job) {
    runner.SetStopRequest(g_stopRequest.load());
    runner.Start(root, std::move(job));
    cache::CacheProgressSink& sink = runner.Sink();
    auto lastDraw = std::chrono::steady_clock::now();
    for (;;) {
        if (g_stopRequest.load() && !runner.StopRequest().load())
            runner.SetStopRequest(true);
        while (std::optional<cache::CacheEvent> event = sink.TakeEvent()) {
            if (event->type == cache::CacheEvent::Type::Message) {
                sink.Answer(event->ticket,
                            platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, event->text,
                                                                     event->buttons, platform::Icon::None));
            } else if (event->type == cache::CacheEvent::Type::JobDone) {
                runner.Join();
                terminal.Draw(sink.TakeStatus());
                return event->result;
            }
        }
        if (std::chrono::steady_clock::now() - lastDraw >= kDrawEvery) {
            lastDraw = std::chrono::steady_clock::now();
            terminal.Draw(sink.TakeStatus());
        }
        std::this_thread::sleep_for(kLookEvery);
    }
}

int Usage(const std::string& problem) {
    UsageError("cache: " + problem);
    std::fprintf(stderr,
                 "usage: norvo cache hash TEXT | file ROOT ADDRESS | refresh ROOT | list ROOT\n");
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
    // The naming rule takes anything but "http://" for an FTP address: a mistyped or missing scheme
    // would name a wrong file without a word.
    if (!address.starts_with("http://") && !address.starts_with("ftp://"))
        return Failure("cache file: the address '" + TerminalText(address) +
                       "' has no scheme the cache knows: begin it with http:// or ftp:// (in lower case)");
    cache::CacheFile file = cache::CacheFileForUrl(root, address);
    std::string path = cache::LocateCacheFile(file.path).value_or(file.path);
    std::printf("%s %s\n", TerminalText(path).c_str(), file.kind == cache::CacheDocumentKind::Http ? "HTTP" : "FTP");
    return 0;
}

int Refresh(const std::string& root) {
    InterruptStopsJob interrupt;
    cache::RefreshResult result;
    std::string summary;
    {
        cache::CacheJobRunner runner;
        TerminalLine terminal;
        result = static_cast<cache::RefreshResult>(
            RunJob(runner, terminal, root,
                   [](const std::string& at, cache::CacheProgressSink& sink, const std::atomic<bool>& stop) {
                       return static_cast<int>(cache::RefreshCacheIndex(at, sink, stop));
                   }));
        if (result == cache::RefreshResult::Completed) {
            terminal.Completed();
            summary = terminal.Text(); // "Refresh End", and what was skipped
        }
    }
    switch (result) {
    case cache::RefreshResult::Completed:
        // Also without a terminal: a script's log shows that the refresh ran to its end.
        std::fprintf(stderr, "%s\n", TerminalText(summary).c_str());
        return 0;
    case cache::RefreshResult::Stopped:
        return Failure(std::string(resources::LoadMessage(resources::kIdRefreshInterrupted)));
    case cache::RefreshResult::IndexFailed:
        break; // the presenter has shown why
    }
    return 1;
}

// A cache root that is not there has no index to load, and a refresh could not make one: said
// before anything is asked.
std::optional<std::string> MissingFolder(const std::string& root) {
    if (root.empty())
        return std::nullopt; // the load says that there is no cache path
    // Either separator, as the load takes it; without the last one, so that a file is found as one.
    std::string folder = cache::NormalizeCacheRoot(root);
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    std::string why;
    switch (platform::KindOfPath(folder, &why)) {
    case platform::PathKind::Folder:
        return std::nullopt;
    case platform::PathKind::File:
        return TerminalText(root) + " is not a folder";
    case platform::PathKind::Missing:
        return "the cache folder " + TerminalText(root) + " does not exist";
    case platform::PathKind::Unreachable:
        break;
    }
    return "cannot reach the cache folder " + TerminalText(root) + ": " + why;
}

// A root as a shell takes it back: quoted when it holds anything but the plainest characters.
std::string ShellWord(const std::string& text) {
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                             "0123456789/._-+:,@%=") == std::string::npos;
    if (plain)
        return text;
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

int List(const std::string& root) {
    if (std::optional<std::string> missing = MissingFolder(root))
        return Failure(*missing);
    InterruptStopsJob interrupt;
    cache::CacheTree tree;
    cache::LoadResult loaded;
    {
        cache::CacheJobRunner runner;
        TerminalLine terminal;
        // The tree is the worker's until the job has ended; this thread reads it only after.
        auto load = [&tree](const std::string& at, cache::CacheProgressSink& sink, const std::atomic<bool>& stop) {
            return static_cast<int>(cache::LoadCacheIndex(at, tree, sink, stop));
        };
        loaded = static_cast<cache::LoadResult>(RunJob(runner, terminal, root, load));
        if (loaded == cache::LoadResult::Loaded)
            terminal.Completed();
    }
    // A listing never writes: the window offers a refresh, the command says how to make one.
    if (loaded == cache::LoadResult::NoIndex)
        return Failure("no cache index in " + TerminalText(root) + " (" + std::string(cache::kIndexFileName) +
                       " is missing or not a regular file); make one with: norvo cache refresh " +
                       ShellWord(TerminalText(root)));

    // Index lines are text of the file: none may move the cursor or pass for an item of the tree.
    // A million lines go out in large pieces, each written at once.
    constexpr std::size_t kListPieceBytes = std::size_t{1} << 20;
    cache::WriteCacheTree(
        tree, [](std::string_view piece) { std::fwrite(piece.data(), 1, piece.size(), stdout); },
        [](std::string_view text) { return TerminalText(text); }, kListPieceBytes);
    std::fflush(stdout);

    switch (loaded) {
    case cache::LoadResult::Loaded:
    case cache::LoadResult::NoIndex:
        return 0;
    case cache::LoadResult::NoRoot:
        return Failure(std::string(resources::LoadMessage(resources::kIdCannotReadCache)));
    case cache::LoadResult::NoSiteArray:
    case cache::LoadResult::SiteArrayFull:
        return Failure(std::string(resources::LoadMessage(resources::kIdNoSiteArray)));
    case cache::LoadResult::Stopped:
        break;
    }
    return Failure(std::string(resources::LoadMessage(resources::kIdRefreshInterrupted)));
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
