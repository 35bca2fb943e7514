#pragma once
// What a cache job on a worker thread tells the window, kept until the window's thread takes it:
// the latest status and the progress position (read whenever the window polls: a job may report
// a million steps, the window shows a few a second), and, in order, the events that must each
// reach the window: batches of loaded items, the start and end of a refresh, message boxes, and
// the job's end. A message box waits for the window's answer, or for a stop request.

#include "cache/CacheIndexLoader.h"
#include "cache/CacheProgress.h"
#include "cache/CacheTree.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cache {

/// Items a load made, handed over whole: the worker no longer touches them. Their ids follow on
/// from the items of the batches before (from 0 after a batch that clears).
struct CacheLoadBatch {
    struct Item {
        const char* text; // in one of `blocks`
        std::uint32_t length;
        CacheTree::ItemId parent;
        CacheItemKind kind;
    };
    bool clearFirst = false;
    CacheTree::ItemId firstId = 0;
    std::vector<Item> items;
    std::vector<std::unique_ptr<char[]>> blocks;
    std::vector<std::size_t> blockSizes;
    /// Set when the load named its root item in this batch.
    std::optional<CacheTree::ItemId> rootItem;
    /// About how many items the load expects in all (0: not said in this batch).
    std::size_t expectedItems = 0;
};

/// Puts a batch into `tree` as a view of it shows the items: adds its items (the tree copies what
/// it keeps of their texts), and puts the new children of each parent (the top level first, then
/// parents by id, so that a site is in place before its documents) into their sorted places,
/// each step told to `observer`. A batch that clears first finds the tree cleared by the caller, who knows what a
/// view must be told around that. false, and nothing added, when the batch does not follow on
/// from the items the tree holds.
bool ApplyBatch(CacheTree& tree, CacheLoadBatch& batch, CacheTree::ChangeObserver& observer);

struct CacheEvent {
    enum class Type { Batch, RefreshBegin, RefreshEnd, Message, JobDone };
    Type type = Type::Batch;
    std::unique_ptr<CacheLoadBatch> batch;
    // Message
    std::string text;
    platform::Buttons buttons = platform::Buttons::Ok;
    std::uint64_t ticket = 0;
    // JobDone: what the job reports (CacheJobRunner.h)
    int result = 0;
};

class CacheProgressSink final : public CacheProgress {
public:
    /// `stopRequest` releases a job waiting for an answer.
    explicit CacheProgressSink(const std::atomic<bool>& stopRequest) : m_stop(stopRequest) {}

    // The job's side.
    void SetStepSize(int size) override;
    void Step() override;
    void Reset() override;
    void ShowStatus(std::string_view text, bool repaint) override;
    /// Keeps the message's number and argument; the text is formatted when the window takes it.
    void ShowStatusMessage(int id, std::string_view argument, StatusMark mark) override;
    /// Queues the box and waits until the window answers it; a stop request ends the wait with
    /// the box's default answer.
    platform::Answer ShowMessageText(std::string_view text, platform::Buttons buttons) override;
    /// Queues an event. A batch waits while kMostQueuedBatches are queued already, until the
    /// window takes one or the stop request is set.
    void Post(CacheEvent event);
    static constexpr std::size_t kMostQueuedBatches = 64;

    // The window's side.
    struct Status {
        std::string text;
        bool changed = false; // since the last TakeStatus
        int position = 0;
        std::uint64_t steps = 0; // progress steps since the sink was made
    };
    Status TakeStatus();
    std::optional<CacheEvent> TakeEvent();
    bool HasEvents();
    void Answer(std::uint64_t ticket, platform::Answer answer);
    /// Wakes a job that waits for an answer, so that it sees the stop request.
    void Wake();

private:
    const std::atomic<bool>& m_stop;
    std::mutex m_mutex;
    std::condition_variable m_answered;
    std::deque<CacheEvent> m_events;
    std::size_t m_queuedBatches = 0;
    ProgressCounter m_counter;
    std::uint64_t m_steps = 0;
    // The latest status: a formatted text, or a message number and its argument.
    int m_statusId = 0;
    std::string m_statusText;
    bool m_statusChanged = false;
    std::uint64_t m_nextTicket = 0;
    std::uint64_t m_answeredTicket = 0;
    platform::Answer m_answer = platform::Answer::Ok;
};

/// A load's target on a worker: collects the items into batches and posts each to a sink. The
/// first batch goes early (the window shows the first sites at once), later ones when large
/// enough or a few milliseconds old.
class BatchingLoadTarget final : public CacheLoadTarget {
public:
    explicit BatchingLoadTarget(CacheProgressSink& sink);
    ~BatchingLoadTarget() override;
    BatchingLoadTarget(const BatchingLoadTarget&) = delete;
    BatchingLoadTarget& operator=(const BatchingLoadTarget&) = delete;

    void Clear() override;
    CacheTree::ItemId AddItem(std::string_view text, CacheItemKind kind, CacheTree::ItemId parent) override;
    void SetRootItem(CacheTree::ItemId item) override;
    void Finish() override { Flush(); }
    void ExpectItems(std::size_t count) override;

    static constexpr std::size_t kFirstBatchItems = 256;
    static constexpr std::size_t kBatchItems = 4096;
    static constexpr std::chrono::milliseconds kBatchAge{10};

private:
    void Flush();
    char* Room(std::size_t length);

    CacheProgressSink& m_sink;
    std::unique_ptr<CacheLoadBatch> m_batch;
    CacheTree::ItemId m_nextId = 0;
    std::size_t m_limit = kFirstBatchItems;
    char* m_blockNext = nullptr;
    std::size_t m_blockFree = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace cache
