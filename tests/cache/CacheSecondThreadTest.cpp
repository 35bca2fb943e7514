// When the cache's work goes to a second thread: the thresholds, and work handed to a second
// thread done once, on its own thread or, without one, on the caller's.

#include "cache/CacheSecondThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
        ASSERT_TRUE(other.Started()) << "a thread could not be started here";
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

} // namespace
