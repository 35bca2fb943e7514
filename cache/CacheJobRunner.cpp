#include "cache/CacheJobRunner.h"

#include "cache/CacheRefresh.h"
#include "cache/CacheSecondThread.h"
#include "resources/Strings.h"

namespace cache {
namespace {

void PostSimple(CacheProgressSink& sink, CacheEvent::Type type) {
    CacheEvent event;
    event.type = type;
    sink.Post(std::move(event));
}

} // namespace

CacheJobRunner::~CacheJobRunner() {
    StopAndJoin();
}

void CacheJobRunner::SetStopRequest(bool stop) {
    m_stop.store(stop);
    // The flag is stored before the wake, so a job released from a wait in the sink finds it set.
    if (stop)
        m_sink.Wake();
}

bool CacheJobRunner::Start(std::string root, Job job) {
    if (Busy())
        return false;
    // False, with nothing started, when the system has no thread to give.
    return TryStartThread(m_worker, [this, root = std::move(root), job = std::move(job)] {
        CacheEvent done;
        done.type = CacheEvent::Type::JobDone;
        done.result = job(root, m_sink, m_stop);
        m_sink.Post(std::move(done));
    });
}

void CacheJobRunner::Join() {
    if (m_worker.joinable())
        m_worker.join();
}

void CacheJobRunner::StopAndJoin() {
    if (!Busy())
        return;
    SetStopRequest(true);
    Join();
}

int RunLoadJob(const std::string& root, CacheProgressSink& sink, const std::atomic<bool>& stop) {
    BatchingLoadTarget target(sink);
    LoadResult result = LoadCacheIndex(root, target, sink, stop);
    // 0x200 marks the low byte as a LoadResult: a result of 1 is 0x201 here and 0x301 after a
    // refresh.
    return JobOutcome::Encode(JobOutcome::Kind::Load, static_cast<int>(result)) | 0x200;
}

int RunRefreshJob(const std::string& root, CacheProgressSink& sink, const std::atomic<bool>& stop) {
    PostSimple(sink, CacheEvent::Type::RefreshBegin);
    std::size_t skipped = 0;
    RefreshResult walked = RefreshCacheIndex(root, sink, stop, &skipped);
    if (walked != RefreshResult::Completed) {
        // A stopped walk tells the page as well, so that Refresh can be pressed again.
        PostSimple(sink, CacheEvent::Type::RefreshEnd);
        return JobOutcome::Encode(JobOutcome::Kind::Refresh, static_cast<int>(walked));
    }
    // The tree is emptied before the page hears that the refresh ended, then loaded again.
    CacheEvent clear;
    clear.type = CacheEvent::Type::Batch;
    clear.batch = std::make_unique<CacheLoadBatch>();
    clear.batch->clearFirst = true;
    sink.Post(std::move(clear));
    sink.ShowStatusMessage(resources::kIdRefreshingTree, {}, StatusMark::Plain);
    PostSimple(sink, CacheEvent::Type::RefreshEnd);

    BatchingLoadTarget target(sink);
    LoadResult loaded = LoadCacheIndex(root, target, sink, stop);
    // The load's last status ends the refresh: it says too what the walk left out.
    if (loaded == LoadResult::Loaded && skipped != 0)
        sink.ShowStatus(FormatCacheMessage(resources::kIdReady) + SkippedEntriesNote(skipped), false);
    return JobOutcome::Encode(JobOutcome::Kind::Refresh, static_cast<int>(loaded)) | 0x200;
}

} // namespace cache
