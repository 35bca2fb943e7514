// The cache core as a window drives it: the sink between a worker and the window, the job
// runner, batches of a load put into a tree in their sorted places, removal, and the
// stored header of a document.

#include "cache/CacheFind.h"
#include "cache/CacheHeader.h"
#include "cache/CacheIndex.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheJobRunner.h"
#include "cache/CacheProgressSink.h"
#include "cache/CacheRefresh.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"
#include "platform/Text.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <chrono>
#include <filesystem>
#include <thread>

using namespace cache;
using cache_fixture::WriteFile;

namespace {

using namespace std::chrono_literals;

// Puts every batch of a sink into a tree through the merge the browser's model uses, and checks
// at every step that the rows the tree reports are the places in its lists.
class BatchApplier final : public CacheTree::ChangeObserver {
public:
    // Emptying comes before the merge, so a batch that opens a new load finds an empty tree and
    // its ids can start again from the beginning. The applier passes itself as the observer, so
    // the merge reports its changes to the overrides below. A refused merge leaves this method at
    // the ASSERT, so `batches` counts accepted batches only.
    void Apply(CacheLoadBatch& batch) {
        if (batch.clearFirst)
            tree.Clear();
        ASSERT_TRUE(cache::ApplyBatch(tree, batch, *this)) << "batch from item " << batch.firstId;
        ++batches;
    }

    // Compares the two directions of the tree: a parent's list gives the child at a row, and Row()
    // must give that same row back for the child. A merge that moves children without renumbering
    // them would fail here.
    void CheckRows() const {
        auto check = [this](CacheTree::ItemId parent) {
            auto list = tree.ChildrenOf(parent);
            for (std::uint32_t row = 0; row < list.size(); ++row)
                EXPECT_EQ(tree.Row(list[row]), row);
        };
        // Items without a parent are in no item's child list, so the top level needs a call of its
        // own.
        check(CacheTree::kNoItem);
        for (CacheTree::ItemId id = 0; id < tree.ItemCount(); ++id)
            check(id);
    }

    // A row equal to the list's size is allowed and means behind the last child: a list of 3 takes
    // rows 0 to 3. A count of zero is refused, since the view would be told of an insertion that
    // adds nothing.
    void BeforeInsert(CacheTree::ItemId parent, std::uint32_t row, std::uint32_t count) override {
        EXPECT_LE(row, tree.ChildrenOf(parent).size());
        EXPECT_GT(count, 0u);
        ++appends;
    }
    void AfterInsert() override {}
    void BeforeReorder(CacheTree::ItemId) override { ++reorders; }
    void AfterReorder(CacheTree::ItemId) override {}

    CacheTree tree;
    // These count announcements, not rows: one insertion of five children adds 1 to `appends`.
    int batches = 0, appends = 0, reorders = 0;
};

class CacheJobTest : public ::testing::Test {
protected:
    // The slash at the end lets tests form a path by plain joining, as in Root() + "missing/".
    std::string Root() const { return m_dir.Path().string() + "/"; }

    /// Takes every event of the runner's sink: batches into `m_applied`, the rest by type.
    std::vector<CacheEvent::Type> Drain() {
        // Takes what is queued now and does not wait for more, so callers either join the worker
        // first or call this in a loop. Batches are listed in the returned types as well as
        // applied, which lets a test check the whole order of events.
        std::vector<CacheEvent::Type> types;
        while (auto event = m_runner.Sink().TakeEvent()) {
            types.push_back(event->type);
            if (event->type == CacheEvent::Type::Batch)
                m_applied.Apply(*event->batch);
            // The ticket is kept because the worker stays blocked until the test answers with it.
            // If one call takes several messages, the ticket of the last one remains.
            if (event->type == CacheEvent::Type::Message) {
                m_messages.push_back(event->text);
                m_ticket = event->ticket;
            }
            if (event->type == CacheEvent::Type::JobDone)
                m_result = event->result;
        }
        return types;
    }

    testing_support::TempDir m_dir;
    testing_support::RecordingPresenter m_presenter;
    platform::ScopedPresenter m_scoped{m_presenter};
    // Declared after the directory and the presenter, so it is destroyed before them: a worker
    // still running when a test ends is joined while both exist.
    CacheJobRunner m_runner;
    BatchApplier m_applied;
    std::vector<std::string> m_messages;
    // Stays -1 until a JobDone event has been drained, so a result checked too early does not pass
    // for a real one.
    int m_result = -1;
    std::uint64_t m_ticket = 0;
};

TEST_F(CacheJobTest, SinkKeepsTheLatestStatusAndCountsSteps) {
    std::atomic<bool> stop{false};
    CacheProgressSink sink(stop);
    sink.SetStepSize(2);
    // Steps of 2 from 0 reach the end, 100, at the 50th; the 51st passes it and starts over at 2.
    const struct {
        int steps;
        int position;
    } cases[] = {{1, 2}, {50, 100}, {51, 2}, {75, 50}, {1010, 20}};
    // Lives outside the loop over the cases, so their step counts are totals and must ascend. The
    // case of 75 adds 24 steps to the 51 before it: 50 steps reach 100, the other 25 start over
    // and reach 50. For 1010, twenty full rounds leave 10 steps, hence 20.
    int done = 0;
    for (const auto& c : cases) {
        for (; done < c.steps; ++done)
            sink.ShowStatusMessage(137, "host/" + std::to_string(done), StatusMark::Step);
        EXPECT_EQ(sink.TakeStatus().position, c.position) << c.steps << " steps";
    }
    // A plain status replaces the text and marks a change, but leaves both the step count and the
    // position alone.
    sink.ShowStatusMessage(137, "host/last", StatusMark::Plain);
    CacheProgressSink::Status status = sink.TakeStatus();
    EXPECT_TRUE(status.changed);
    EXPECT_EQ(status.text, "Added host/last");
    EXPECT_EQ(status.steps, 1010u);
    EXPECT_EQ(status.position, 20) << "a plain status does not step";
    // Taking the status consumed the change, so a second take with nothing shown in between
    // reports none. A window that polls can skip its repaint on that.
    EXPECT_FALSE(sink.TakeStatus().changed);
    sink.ShowStatusMessage(151, {}, StatusMark::Reset);
    status = sink.TakeStatus();
    EXPECT_EQ(status.text, "Refresh Operation Interupted.");
    EXPECT_EQ(status.position, 0);
}

TEST_F(CacheJobTest, AMessageWaitsForTheAnswerOrAStopRequest) {
    std::atomic<bool> stop{false};
    CacheProgressSink sink(stop);
    // Starts as a value other than the expected one, so Ok here must have come from the answer.
    platform::Answer answered = platform::Answer::Cancel;
    std::thread worker([&] { answered = sink.ShowMessage(136, "/c/x", platform::Buttons::Ok); });
    std::optional<CacheEvent> event;
    // TakeEvent returns at once with nothing when the queue is empty, and the worker may not have
    // posted yet, hence the polling.
    while (!(event = sink.TakeEvent()))
        std::this_thread::sleep_for(1ms);
    EXPECT_EQ(event->text, "Cannot open file /c/x from the cache.");
    sink.Answer(event->ticket, platform::Answer::Ok);
    // Joining first makes the worker's write to `answered` visible here; reading it earlier would
    // be a data race.
    worker.join();
    EXPECT_EQ(answered, platform::Answer::Ok);
    EXPECT_TRUE(m_presenter.messages.empty()) << "the worker never shows a window itself";

    // Nobody answers: the stop request releases the worker with the default button.
    std::thread waiting([&] { answered = sink.ShowMessage(133, {}, platform::Buttons::OkCancel); });
    while (!sink.HasEvents())
        std::this_thread::sleep_for(1ms);
    // The flag is set before the wake-up, so that a released worker finds it set when it looks. In
    // the other order it could look too early and go back to waiting.
    stop = true;
    sink.Wake();
    waiting.join();
    EXPECT_EQ(answered, platform::Answer::Ok);
}

TEST_F(CacheJobTest, ALoadRunsAheadOfTheWindowByAFewBatchesOnly) {
    std::atomic<bool> stop{false};
    CacheProgressSink sink(stop);
    // The event's type is left at its default, which has to be Batch for the waiting below to
    // apply.
    const auto batch = [] {
        CacheEvent event;
        event.batch = std::make_unique<CacheLoadBatch>();
        return event;
    };
    // Fills the queue exactly to its limit from the test's own thread. One batch more would block
    // the test, as nobody takes events yet.
    for (std::size_t i = 0; i < CacheProgressSink::kMostQueuedBatches; ++i)
        sink.Post(batch());
    CacheEvent begin;
    begin.type = CacheEvent::Type::RefreshBegin;
    sink.Post(std::move(begin)); // other events never wait

    std::atomic<int> posted{0};
    // `posted` goes up after a Post has returned, so it tells how many of the worker's two batches
    // got through.
    std::thread worker([&] {
        sink.Post(batch());
        ++posted;
        sink.Post(batch()); // waits again: the window took one only
        ++posted;
    });
    // A sleep and not a loop, because the test looks for something that must not happen and so has
    // no event to wait for.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(posted.load(), 0) << "the queue is full";
    // The event taken is a batch, as those were posted ahead of the RefreshBegin. That frees one
    // place, enough for the worker's first Post but not for its second.
    ASSERT_TRUE(sink.TakeEvent());
    while (posted.load() == 0)
        std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(posted.load(), 1);
    stop = true; // a stop request lets the load go on to its end
    sink.Wake();
    worker.join();
    EXPECT_EQ(posted.load(), 2);
    std::size_t taken = 0;
    while (sink.TakeEvent())
        ++taken;
    // With a limit of N, the queue got N batches and the begin event, lost one to the window and
    // got two more from the worker: N + 1 - 1 + 2. Nothing was dropped when the stop request
    // lifted the limit.
    EXPECT_EQ(taken, CacheProgressSink::kMostQueuedBatches + 2);
}

TEST_F(CacheJobTest, OneWorkerAtATimeJoinedBeforeTheRunnerGoes) {
    std::atomic<bool> started{false};
    // A job that ends on the stop flag alone, so a runner that did not raise it would wait here
    // for good.
    auto waitForStop = [&](const std::string&, CacheProgressSink&, const std::atomic<bool>& stop) {
        started = true;
        while (!stop.load())
            std::this_thread::sleep_for(1ms);
        return 7;
    };
    {
        CacheJobRunner runner;
        ASSERT_TRUE(runner.Start("/root/", waitForStop));
        EXPECT_FALSE(runner.Start("/root/", waitForStop)) << "a second worker while one runs";
        // Makes sure the job is really running when the scope ends, so that the destructor has a
        // live worker to stop.
        while (!started)
            std::this_thread::sleep_for(1ms);
        EXPECT_TRUE(runner.Busy());
    } // the destructor stops and joins: the test would hang otherwise

    // A worker blocked on a message box is released by the stop request as well.
    ASSERT_TRUE(m_runner.Start(Root(), [](const std::string& root, CacheProgressSink& sink, const std::atomic<bool>&) {
        sink.ShowMessage(136, root, platform::Buttons::Ok);
        return 1;
    }));
    while (!m_runner.Sink().HasEvents())
        std::this_thread::sleep_for(1ms);
    m_runner.StopAndJoin();
    EXPECT_FALSE(m_runner.Busy());
    // The message nobody answered is still queued after the join, and JobDone follows it.
    EXPECT_EQ(Drain(), (std::vector{CacheEvent::Type::Message, CacheEvent::Type::JobDone}));
    EXPECT_EQ(m_result, 1);
}

TEST_F(CacheJobTest, BatchesOfALoadGiveTheTreeOfADirectLoad) {
    // Sites in any order, documents of one site spread over many batches, lines without a path
    // and notes at the top level.
    std::string index;
    // The multipliers scatter the lines: i = 1 gives Site62 and doc14696, i = 2 gives Site27. Site
    // numbers repeat through all 97 values, while no document number comes twice, as there are
    // fewer lines than 30011. Neighbours in the index thus belong to different sites, and later
    // batches have to insert between documents already placed.
    for (long long i = 0; i < 30000; ++i) {
        long long site = (i * 7919) % 97;
        index += "http://Site" + std::to_string(site) + ".example/doc" + std::to_string((i * 104729) % 30011) +
                 (i % 9 == 0 ? ".gif" : ".html") + " x\\y.tyr\r\n";
        // True for six values of i, which give the three nopath names twice each, so equal site
        // names also pass through the merge.
        if (i % 5000 == 0)
            index += "http://nopath" + std::to_string(i % 3) + ".example x\r\nnote" + std::to_string(i) + ". \r\n";
    }
    WriteFile(m_dir.Path() / "!Proxy.fat", index);

    CacheTree direct;
    std::atomic<bool> stop{false};
    cache_fixture::RecordingProgress progress;
    ASSERT_EQ(LoadCacheIndex(Root(), direct, progress, stop), LoadResult::Loaded);

    ASSERT_TRUE(m_runner.Start(Root(), RunLoadJob));
    // With the worker joined, one Drain takes everything up to JobDone, which sets `m_result`.
    m_runner.Join();
    Drain();
    EXPECT_EQ(JobOutcome::ResultOf(m_result), static_cast<int>(LoadResult::Loaded));
    EXPECT_GT(m_applied.batches, 2);
    EXPECT_GT(m_applied.reorders, 0) << "later batches merge into sorted lists";
    // The printed trees are compared, which covers texts, nesting and order but not item ids.
    EXPECT_EQ(cache::FormatCacheTree(m_applied.tree), cache::FormatCacheTree(direct));
    m_applied.CheckRows();
    EXPECT_EQ(m_runner.Sink().TakeStatus().text, "Ready...");
}

TEST_F(CacheJobTest, ABatchThatDoesNotFollowOnIsRefusedWhole) {
    // Items 0 and 1 are held; a batch starting at item 5 would give its children wrong parents.
    static char texts[] = "Cache Roota.example";
    CacheLoadBatch first;
    // Items give their text by pointer and length: 10 characters for the root, then 9 from offset
    // 10 for the site, with no zero byte between them. The site's parent 0 is the id the root gets
    // in this same batch.
    first.items = {{texts, 10, CacheTree::kNoItem, CacheItemKind::Root}, {texts + 10, 9, 0, CacheItemKind::Site}};
    first.rootItem = 0;
    ASSERT_TRUE(ApplyBatch(m_applied.tree, first, m_applied));
    CacheLoadBatch gap;
    // The tree holds ids 0 and 1, so the next batch has to start at 2. The item's parent, 0, does
    // exist: the start id alone is the reason for the refusal.
    gap.firstId = 5;
    gap.items = {{texts + 10, 9, 0, CacheItemKind::Document}};
    EXPECT_FALSE(ApplyBatch(m_applied.tree, gap, m_applied));
    EXPECT_EQ(m_applied.tree.ItemCount(), 2u);
    EXPECT_EQ(cache::FormatCacheTree(m_applied.tree), "Cache Root\n  a.example\n");
    m_applied.CheckRows();
}

TEST_F(CacheJobTest, RemovingADocumentLeavesItsSite) {
    CacheTree tree;
    std::atomic<bool> stop{false};
    cache_fixture::RecordingProgress progress;
    WriteFile(m_dir.Path() / "!Proxy.fat", "http://a.example/1 x\r\nhttp://a.example/2 x\r\nhttp://b.example/1 x\r\n");
    ASSERT_EQ(LoadCacheIndex(Root(), tree, progress, stop), LoadResult::Loaded);
    const CacheTree::ItemId site = tree.Children(tree.RootItem())[0];
    const CacheTree::ItemId first = tree.Children(site)[0];
    const CacheTree::ItemId second = tree.Children(site)[1];
    EXPECT_EQ(tree.Row(second), 1u);
    // Removal does not renumber items: `second` stays valid as an id, and `first` can still be
    // asked about. What changes is the row, which closes up from 1 to 0.
    tree.RemoveItem(first);
    EXPECT_TRUE(tree.IsRemoved(first));
    EXPECT_EQ(tree.Row(second), 0u);
    tree.RemoveItem(second);
    EXPECT_EQ(cache::FormatCacheTree(tree), "Cache Root\n  a.example\n  b.example\n    http://b.example/1\n");
    // The search disregards case. The slash keeps the site names out of the matches, so the one
    // document left is the one found.
    EXPECT_EQ(FindInCache(tree, "EXAMPLE/").matches, 1u) << "removed documents are not found";
}

TEST_F(CacheJobTest, RefreshJobTellsThePageItBeganAndEnded) {
    cache_fixture::MakeStore(m_dir.Path());
    ASSERT_TRUE(m_runner.Start(Root(), RunRefreshJob));
    // The unreadable document's box waits for the window.
    while (m_messages.empty()) {
        // Draining in the loop also takes the events ahead of the message. A join at this point
        // would hang, since the worker waits for the answer.
        Drain();
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(m_messages[0],
              "Cannot open file " + Root() + std::string(cache_fixture::kUnreadable) + " from the cache.");
    m_runner.Sink().Answer(m_ticket, platform::Answer::Ok);
    m_runner.Join();
    std::vector<CacheEvent::Type> rest = Drain();
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.back(), CacheEvent::Type::JobDone);
    EXPECT_EQ(JobOutcome::KindOf(m_result), JobOutcome::Kind::Refresh);
    EXPECT_TRUE(JobOutcome::Loaded(m_result));
    EXPECT_EQ(cache::FormatCacheTree(m_applied.tree), cache_fixture::kTree);
    EXPECT_TRUE(m_presenter.messages.empty());
}

// The browser's refresh ends with the load's "Ready...": that last status says what the walk
// left out.
TEST_F(CacheJobTest, ARefreshThatSkippedEntriesSaysSoInItsLastStatus) {
    // The newline in the directory and the one in the file name make one skipped entry together.
    // The next file has a clean name but an escape character in its first line, which gives the
    // second. The third is intact and makes up the whole tree.
    cache_fixture::WriteFile(m_dir.Path() / "new\nline/x\ny.TYR", "a.example/a\r\n");
    cache_fixture::WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "b.example/\x1b[2J\r\n");
    cache_fixture::WriteFile(m_dir.Path() / "AAAAAAAA/00000002.TYR", "c.example/c\r\n");
    ASSERT_TRUE(m_runner.Start(Root(), RunRefreshJob));
    m_runner.Join();
    Drain();
    EXPECT_TRUE(JobOutcome::Loaded(m_result));
    EXPECT_EQ(cache::FormatCacheTree(m_applied.tree), "Cache Root\n  c.example\n    http://c.example/c\n");
    EXPECT_EQ(m_runner.Sink().TakeStatus().text,
              "Ready... (2 entries skipped: a control character in the name or the first line)");
}

TEST_F(CacheJobTest, AStoppedOrFailedRefreshEndsForThePageToo) {
    cache_fixture::MakeStore(m_dir.Path());
    // Set before Start, which does not clear it: the job finds the request at once. It still sends
    // its begin and end, so a page that reacted to the first is not left waiting, and no batch
    // comes between them.
    m_runner.SetStopRequest(true);
    ASSERT_TRUE(m_runner.Start(Root(), RunRefreshJob));
    m_runner.Join();
    EXPECT_EQ(Drain(),
              (std::vector{CacheEvent::Type::RefreshBegin, CacheEvent::Type::RefreshEnd, CacheEvent::Type::JobDone}));
    EXPECT_FALSE(JobOutcome::Loaded(m_result));
    EXPECT_EQ(cache_fixture::ReadFile(m_dir.Path() / "!Proxy.fat"), kStoppedNoteLines);

    // The request outlasts the job, so it has to be lowered by hand or the next refresh would stop
    // as well.
    m_runner.SetStopRequest(false);
    const std::string missing = Root() + "missing/";
    ASSERT_TRUE(m_runner.Start(missing, RunRefreshJob));
    while (m_messages.empty()) {
        Drain();
        std::this_thread::sleep_for(1ms);
    }
    m_runner.Sink().Answer(m_ticket, platform::Answer::Ok);
    m_runner.Join();
    Drain();
    // The whole list is compared, which also shows that the stopped run before put up no message.
    EXPECT_EQ(m_messages, std::vector<std::string>{"Cannot (re)create cache file \"" + missing +
                                                   "!Proxy.fat\". Cause: no such file or directory."});
    EXPECT_EQ(JobOutcome::ResultOf(m_result), static_cast<int>(RefreshResult::IndexFailed));
}

TEST(CacheHeader, Fields) {
    // A "?" stands for a tag that was not found. A length tag without digits was found, so it
    // gives "0" instead. Where two spellings of a tag occur, the one with the lower-case second
    // word wins even when it comes later, as "Content-length: 2" does over the 1 before it.
    const struct {
        const char* name;
        // A view with its own length, because one case holds a zero byte: built from the bare
        // literal it would end after "h/x". The 15 counts the zero and the CR LF.
        std::string_view head;
        std::string date, mime, size;
    } cases[] = {
        {"all three, CR LF",
         "h/x\r\nDate: Mon, 01 Jan 1996 00:00:00 GMT\r\nContent-Type: text/html\r\n"
         "Content-Length: 1234\r\n\r\n",
         "Mon, 01 Jan 1996 00:00:00 GMT", "text/html", "1234"},
        {"no blank after the length tag", "h/x\r\nContent-Length:1234\r\n", "?", "?", "1234"},
        {"lower-case length tag first", "Content-Length: 1\r\nContent-length: 2\r\n", "?", "?", "2"},
        {"lower-case type tag first", "Content-Type: b\r\nContent-type: a\r\n", "?", "a", "?"},
        {"all lower case is not found", "content-type: text/html\r\ncontent-length: 5\r\n", "?", "?", "?"},
        {"no digits", "Content-Length: abc\r\n", "?", "?", "0"},
        {"LF line ends", "h/x\nDate: Tue\nContent-Type: image/gif\n", "Tue", "image/gif", "?"},
        {"a value that runs to the end", "Date: Wed", "Wed", "?", "?"},
        {"a line that ends before a later CR", "Date: Thu\nX: y\r\n", "Thu", "?", "?"},
        {"a zero byte ends what was read", std::string_view("h/x\0Date: Fri\r\n", 15), "?", "?", "?"},
        {"no tag blank", "Date:Sat\r\n", "?", "?", "?"},
    };
    for (const auto& c : cases) {
        CacheFileHeader header = ParseCacheHeader(c.head);
        EXPECT_EQ(header.date, c.date) << c.name;
        EXPECT_EQ(header.mimeType, c.mime) << c.name;
        EXPECT_EQ(header.size, c.size) << c.name;
    }
}

TEST(CacheHeader, ReadsNoMoreThanTheFirst2048Bytes) {
    testing_support::TempDir dir;
    const std::string path = dir.File("doc.TYR");
    // The first line takes 5 bytes and the filler 2043, together 2048, so the length tag begins at
    // the first byte that is not read. One filler byte less would still leave the tag cut off.
    WriteFile(path, "h/x\r\n" + std::string(2043, 'b') + "Content-Length: 99\r\n");
    auto head = ReadCacheFileHead(path);
    ASSERT_TRUE(head);
    EXPECT_EQ(head->size(), 2048u);
    EXPECT_EQ(ParseCacheHeader(*head).size, "?");
    EXPECT_FALSE(ReadCacheFileHead(dir.File("missing")));
    EXPECT_FALSE(ReadCacheFileHead(dir.Path().string())) << "a directory is no document";
}

} // namespace
