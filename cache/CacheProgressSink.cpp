/*
 * Carries a job's reports from its worker thread to the window's thread, under one mutex. Status
 * is a single slot where a newer text replaces an unread one, while events are queued and taken in
 * order. One condition variable serves both waits, for an answer and for room in the queue, and a
 * stop request ends either. BatchingLoadTarget packs loaded items into batches on the worker, and
 * ApplyBatch replays them into the tree; both sides count ids from zero, so batches must be
 * applied completely and in order.
 */
#include "cache/CacheProgressSink.h"

#include <algorithm>
#include <cstring>

namespace cache {
namespace {

constexpr std::size_t kBlockSize = std::size_t{64} << 10; // small: a batch leaves its last block part empty

} // namespace

void CacheProgressSink::SetStepSize(int size) {
    std::lock_guard lock(m_mutex);
    m_counter.SetStepSize(size);
}

void CacheProgressSink::Step() {
    std::lock_guard lock(m_mutex);
    m_counter.Step();
    // A running total that Reset leaves alone. It shows movement the position can hide: ten steps
    // of 10 from 50 end at 50 again.
    ++m_steps;
}

void CacheProgressSink::Reset() {
    std::lock_guard lock(m_mutex);
    m_counter.Reset();
}

void CacheProgressSink::ShowStatus(std::string_view text, bool) {
    std::lock_guard lock(m_mutex);
    // Id 0 marks the text as finished; with any other id the text is only the argument, and
    // TakeStatus does the formatting.
    m_statusId = 0;
    m_statusText.assign(text);
    m_statusChanged = true;
}

void CacheProgressSink::ShowStatusMessage(int id, std::string_view argument, StatusMark mark) {
    std::lock_guard lock(m_mutex);
    m_statusId = id;
    m_statusText.assign(argument);
    m_statusChanged = true;
    // The counter is stepped directly because Step() would take the lock already held here.
    if (mark == StatusMark::Step) {
        m_counter.Step();
        ++m_steps;
    } else if (mark == StatusMark::Reset) {
        m_counter.Reset();
    }
}

// Blocks the calling job until its ticket is answered or a stop is requested, so it must not be
// called on the thread that answers.
platform::Answer CacheProgressSink::ShowMessageText(std::string_view text, platform::Buttons buttons) {
    std::unique_lock lock(m_mutex);
    CacheEvent event;
    event.type = CacheEvent::Type::Message;
    event.text = text;
    event.buttons = buttons;
    event.ticket = ++m_nextTicket;
    const std::uint64_t ticket = event.ticket;
    m_events.push_back(std::move(event));
    m_answered.wait(lock, [&] { return m_answeredTicket >= ticket || m_stop.load(); });
    // An answer that has arrived counts even if a stop came too. After a stop the message may
    // still be queued, but a late answer to ticket 3 cannot satisfy a later wait for ticket 4.
    return m_answeredTicket >= ticket ? m_answer : platform::DefaultAnswer(buttons);
}

void CacheProgressSink::Post(CacheEvent event) {
    std::unique_lock lock(m_mutex);
    if (event.type == CacheEvent::Type::Batch) {
        // A load runs ahead of the window by a few batches at most: the rest of the index waits
        // in the file, not in memory. A stop request lets it go on to its end.
        m_answered.wait(lock, [this] { return m_queuedBatches < kMostQueuedBatches || m_stop.load(); });
        ++m_queuedBatches;
    }
    m_events.push_back(std::move(event));
}

CacheProgressSink::Status CacheProgressSink::TakeStatus() {
    std::lock_guard lock(m_mutex);
    Status status;
    status.changed = m_statusChanged;
    // Formatting waits until the status is read, so messages replaced before then cost the job no
    // formatting.
    if (m_statusChanged)
        status.text = m_statusId != 0 ? FormatCacheMessage(m_statusId, m_statusText) : m_statusText;
    m_statusChanged = false;
    status.position = m_counter.Position();
    status.steps = m_steps;
    return status;
}

std::optional<CacheEvent> CacheProgressSink::TakeEvent() {
    std::lock_guard lock(m_mutex);
    if (m_events.empty())
        return std::nullopt;
    CacheEvent event = std::move(m_events.front());
    m_events.pop_front();
    if (event.type == CacheEvent::Type::Batch) {
        // Compares the count before the decrement: with a limit of 4, only taking a batch while 4
        // or more are queued can make room for a waiting Post.
        if (m_queuedBatches-- >= kMostQueuedBatches)
            m_answered.notify_all();
    }
    return event;
}

bool CacheProgressSink::HasEvents() {
    std::lock_guard lock(m_mutex);
    return !m_events.empty();
}

void CacheProgressSink::Answer(std::uint64_t ticket, platform::Answer answer) {
    {
        std::lock_guard lock(m_mutex);
        // Tickets only rise, so a repeated or outdated answer cannot overwrite a newer one.
        if (ticket > m_answeredTicket) {
            m_answeredTicket = ticket;
            m_answer = answer;
        }
    }
    m_answered.notify_all();
}

// Taking the lock, even briefly, lets a waiter that has just seen the stop flag clear get into its
// wait first; otherwise the notification could fall between its check and its sleep and be lost.
void CacheProgressSink::Wake() {
    { std::lock_guard lock(m_mutex); }
    m_answered.notify_all();
}

BatchingLoadTarget::BatchingLoadTarget(CacheProgressSink& sink) : m_sink(sink) {}

// Sends the last, partly filled batch, so a job's items are all queued before its JobDone.
BatchingLoadTarget::~BatchingLoadTarget() {
    Flush();
}

void BatchingLoadTarget::Flush() {
    if (!m_batch)
        return;
    CacheEvent event;
    event.type = CacheEvent::Type::Batch;
    event.batch = std::move(m_batch);
    m_sink.Post(std::move(event));
    // The block now belongs to the posted batch, which another thread may read or free, so the
    // next text must start a new one.
    m_blockNext = nullptr;
    m_blockFree = 0;
}

// Items gathered earlier go out first, then ids restart at 0. ApplyBatch does not act on
// clearFirst: whoever takes the batch must empty the tree before applying it, or later ids will
// not match.
void BatchingLoadTarget::Clear() {
    Flush();
    m_nextId = 0;
    m_limit = kFirstBatchItems;
    m_batch = std::make_unique<CacheLoadBatch>();
    m_batch->clearFirst = true;
    m_started = std::chrono::steady_clock::now();
}

// Needs an open batch, which owns the blocks. After a 40000-byte text, 25536 bytes of a 65536-byte
// block remain; a 30000-byte text then opens a new block and that rest stays unused.
char* BatchingLoadTarget::Room(std::size_t length) {
    if (length > m_blockFree) {
        // A long text gets a block of its own; the current block stays in use.
        std::size_t size = std::max(length, kBlockSize);
        auto block = std::make_unique_for_overwrite<char[]>(size);
        char* at = block.get();
        m_batch->blocks.push_back(std::move(block));
        m_batch->blockSizes.push_back(size);
        if (size == length)
            return at;
        m_blockNext = at;
        m_blockFree = size;
    }
    char* at = m_blockNext;
    m_blockNext += length;
    m_blockFree -= length;
    return at;
}

// Returns the id the item will have once its batch is applied, so children can name their parent
// before the tree holds it. The text is copied, and the caller's buffer may be reused at once.
CacheTree::ItemId BatchingLoadTarget::AddItem(std::string_view text, CacheItemKind kind, CacheTree::ItemId parent) {
    if (!m_batch) {
        m_batch = std::make_unique<CacheLoadBatch>();
        m_batch->firstId = m_nextId;
        m_started = std::chrono::steady_clock::now();
    }
    constexpr std::size_t kMaxLength = (std::size_t{1} << 28) - 1;
    if (text.size() > kMaxLength)
        text = text.substr(0, kMaxLength);
    char* at = text.empty() ? nullptr : Room(text.size());
    if (at != nullptr)
        std::memcpy(at, text.data(), text.size());
    m_batch->items.push_back({at, static_cast<std::uint32_t>(text.size()), parent, kind});
    const CacheTree::ItemId id = m_nextId++;

    const std::size_t count = m_batch->items.size();
    // The clock is read only at every 256th item, to keep the cost per item low; a smaller batch
    // is not sent for its age alone.
    if (count >= m_limit || ((count & 255) == 0 && std::chrono::steady_clock::now() - m_started >= kBatchAge)) {
        m_limit = kBatchItems;
        Flush();
    }
    return id;
}

void BatchingLoadTarget::ExpectItems(std::size_t count) {
    if (!m_batch) {
        m_batch = std::make_unique<CacheLoadBatch>();
        m_batch->firstId = m_nextId;
        m_started = std::chrono::steady_clock::now();
    }
    m_batch->expectedItems = count;
}

// The item may be in this batch or an earlier one, as ApplyBatch sets the root after adding the
// batch's items.
void BatchingLoadTarget::SetRootItem(CacheTree::ItemId item) {
    if (!m_batch) {
        m_batch = std::make_unique<CacheLoadBatch>();
        m_batch->firstId = m_nextId;
        m_started = std::chrono::steady_clock::now();
    }
    m_batch->rootItem = item;
}

bool ApplyBatch(CacheTree& tree, CacheLoadBatch& batch, CacheTree::ChangeObserver& observer) {
    // Ids are implied by position, so a batch that does not start at the tree's next id is refused
    // before anything changes. One without items passes, whatever its firstId.
    if (batch.firstId != tree.ItemCount() && !batch.items.empty())
        return false;
    if (batch.expectedItems != 0)
        tree.Reserve(batch.expectedItems);

    // Top-level items first (kNoItem orders as 0), then the others by parent.
    const auto parentOrder = [](CacheTree::ItemId parent) {
        // Widened before adding 1, so the largest id cannot wrap to 0 and pass for top level.
        return parent == CacheTree::kNoItem ? std::uint64_t{0} : std::uint64_t{parent} + 1;
    };
    std::vector<std::pair<std::uint64_t, CacheTree::ItemId>> added;
    added.reserve(batch.items.size());
    for (const CacheLoadBatch::Item& item : batch.items) {
        CacheTree::ItemId id =
            tree.AddPendingItem(std::string_view(item.text, item.length), item.kind, item.parent);
        added.emplace_back(parentOrder(item.parent), id);
    }
    if (batch.rootItem)
        tree.SetRootItem(*batch.rootItem);
    // Stable, so siblings keep the order in which they were loaded.
    std::stable_sort(added.begin(), added.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    std::vector<CacheTree::ItemId> group;
    // Makes one InsertChildren call per parent: parents none, 5, 2, 5 give keys 0, 6, 3, 6, sorted
    // to 0, 3, 6, 6, hence three calls. A parent gets its id before its children, so ascending
    // order puts a new item in place before anything is inserted under it.
    for (std::size_t i = 0; i < added.size();) {
        const std::uint64_t order = added[i].first;
        group.clear();
        for (; i < added.size() && added[i].first == order; ++i)
            group.push_back(added[i].second);
        const CacheTree::ItemId parent = order == 0 ? CacheTree::kNoItem : static_cast<CacheTree::ItemId>(order - 1);
        tree.InsertChildren(parent, group, observer);
    }
    return true;
}

} // namespace cache
