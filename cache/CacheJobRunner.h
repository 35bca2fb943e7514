#pragma once
// Runs the cache browser's jobs (the index load, the refresh) on a worker thread: one worker at
// a time, each on its own copy of the cache root, always joined before the runner goes. The
// job reports through the runner's sink; the window takes what it says from there.

#include "cache/CacheProgressSink.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace cache {

/// What a job's JobDone event carries: which job it was and how it ended.
struct JobOutcome {
    enum class Kind { Load, Refresh };
    static int Encode(Kind kind, int result) { return (kind == Kind::Refresh ? 0x100 : 0) | result; }
    static Kind KindOf(int code) { return (code & 0x100) != 0 ? Kind::Refresh : Kind::Load; }
    /// A LoadResult for a load, or for a refresh that went on to load; a RefreshResult otherwise.
    static int ResultOf(int code) { return code & 0xFF; }
    static bool Loaded(int code) { return (code & 0x200) != 0; }
};

class CacheJobRunner {
public:
    using Job = std::function<int(const std::string& root, CacheProgressSink& sink, const std::atomic<bool>& stop)>;

    CacheJobRunner() = default;
    /// Stops the running job and waits for it.
    ~CacheJobRunner();
    CacheJobRunner(const CacheJobRunner&) = delete;
    CacheJobRunner& operator=(const CacheJobRunner&) = delete;

    CacheProgressSink& Sink() { return m_sink; }
    const std::atomic<bool>& StopRequest() const { return m_stop; }
    /// The browser's stop request: set asks the running job to end at its next line or file
    /// (and releases it from a wait for an answer); clear lets the next job run.
    void SetStopRequest(bool stop);

    /// Whether a worker exists that has not been joined yet.
    bool Busy() const { return m_worker.joinable(); }
    /// Starts `job` on a worker with a copy of `root`; its result is posted as a JobDone event.
    /// False, and nothing started, while a worker is busy.
    bool Start(std::string root, Job job);
    /// Waits for the worker, if any. Bounded by the job's next look at the stop request once
    /// that is set.
    void Join();
    void StopAndJoin();

private:
    std::atomic<bool> m_stop{false};
    CacheProgressSink m_sink{m_stop};
    std::thread m_worker;
};

/// The browser's load (`CacheLoadProc`): the index read in batches into the sink.
int RunLoadJob(const std::string& root, CacheProgressSink& sink, const std::atomic<bool>& stop);
/// The browser's refresh (`CacheRefreshProc`): RefreshBegin, the walk, RefreshEnd (also when the
/// walk failed or was stopped), and after a completed walk the tree cleared and loaded again.
int RunRefreshJob(const std::string& root, CacheProgressSink& sink, const std::atomic<bool>& stop);

} // namespace cache
