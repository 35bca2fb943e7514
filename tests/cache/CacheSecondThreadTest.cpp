// When the cache's work goes to a second thread: the thresholds, and work handed to a second
// thread done once, on its own thread or, without one, on the caller's.

#include "cache/CacheFind.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheSecondThread.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace cache;

namespace {

TEST(CacheSecondThread, ThresholdsDecideAndCanBeSet) {
    EXPECT_FALSE(OnTwoThreads(SharedWork::FindScan, kFindOnTwoThreadsAbove));
    EXPECT_TRUE(OnTwoThreads(SharedWork::FindScan, kFindOnTwoThreadsAbove + 1));
    EXPECT_FALSE(OnTwoThreads(SharedWork::SortLists, kSortListsOnTwoThreadsAbove));
    EXPECT_TRUE(OnTwoThreads(SharedWork::SortLists, kSortListsOnTwoThreadsAbove + 1));
    // Index pieces: from 256 KiB to 64 MiB.
    EXPECT_FALSE(OnTwoThreads(SharedWork::CutIndex, (std::size_t{256} << 10) - 1));
    EXPECT_TRUE(OnTwoThreads(SharedWork::CutIndex, std::size_t{256} << 10));
    EXPECT_TRUE(OnTwoThreads(SharedWork::CutIndex, std::size_t{64} << 20));
    EXPECT_FALSE(OnTwoThreads(SharedWork::CutIndex, (std::size_t{64} << 20) + 1));

    {
        const ScopedTwoThreadsAbove low(SharedWork::FindScan, 10);
        EXPECT_TRUE(OnTwoThreads(SharedWork::FindScan, 11));
        EXPECT_FALSE(OnTwoThreads(SharedWork::FindScan, 10));
        EXPECT_FALSE(OnTwoThreads(SharedWork::SortLists, 11)) << "each kind of work has its own";
    }
    EXPECT_EQ(TwoThreadsAbove(SharedWork::FindScan), kFindOnTwoThreadsAbove);
}

TEST(CacheSecondThread, WorkRunsOnceOnItsOwnThread) {
    std::atomic<int> runs{0};
    std::thread::id ranOn;
    {
        SecondThread other([&] {
            ranOn = std::this_thread::get_id();
            ++runs;
        });
        if (!other.Started())
            GTEST_SKIP() << "no thread can be started on this machine";
        other.Join();
        EXPECT_EQ(runs, 1);
        EXPECT_NE(ranOn, std::this_thread::get_id());
        other.Join();
    }
    EXPECT_EQ(runs, 1) << "Join and the destructor wait once";
    std::thread thread;
    ASSERT_TRUE(TryStartThread(thread, [&] { ++runs; }));
    thread.join();
    EXPECT_EQ(runs, 2);
}

// Runs `body` in a child process that can start no thread (a user at its limit of processes);
// the child's exit status: 0 when the body held, 1 when not, 77 when threads still start there.
int InProcessWithoutThreads(const std::function<bool()>& body) {
    const pid_t pid = fork();
    if (pid == 0) {
        constexpr uid_t kNobody = 65534;
        if (geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(77);
        const rlimit none{0, 0};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(77);
        std::thread probe;
        if (TryStartThread(probe, [] {})) {
            probe.join();
            _exit(77);
        }
        _exit(body() ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LoadedAndFound(const std::string& index) {
    cache::CacheTree tree;
    std::atomic<bool> stop{false};
    CacheProgress progress;
    CacheIndexLoader loader(tree, progress, stop);
    if (!loader.Start())
        return "no start";
    loader.Feed(index);
    std::string out = std::to_string(static_cast<int>(loader.Finish())) + "\n" + FormatCacheTree(tree);
    for (const char* needle : {"page1", "S3.example/", "nowhere"}) {
        const CacheFindResult found = FindInCache(tree, needle);
        out += std::string(needle) + " " + std::to_string(found.matches) + " " + std::to_string(found.topLevel.size()) + "\n";
    }
    return out;
}

// Where no thread can be started, the sort, the cut of a large piece and find's scan do their
// work on the calling thread, with the result they have on two.
TEST(CacheSecondThread, WithoutThreadsTheWorkIsDoneHere) {
    std::string index;
    for (int i = 0; i < 3'000; ++i)
        index += "http://S" + std::to_string(i % 23) + ".example/page" + std::to_string((i * 31) % 3'000) + " x\r\n";
    const std::string expected = LoadedAndFound(index);
    const int status = InProcessWithoutThreads([&index, &expected] {
        const ScopedTwoThreadsAbove sort(SharedWork::SortLists, 10);
        const ScopedTwoThreadsAbove cut(SharedWork::CutIndex, 1'000);
        const ScopedTwoThreadsAbove find(SharedWork::FindScan, 10);
        SetCutIndexBlockBytes(512);
        return LoadedAndFound(index) == expected;
    });
    if (status == 77)
        GTEST_SKIP() << "threads still start for a user at its limit of processes here";
    EXPECT_EQ(status, 0);
}

} // namespace
