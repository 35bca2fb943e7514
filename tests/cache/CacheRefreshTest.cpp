#include "cache/CacheRefresh.h"

#include "cache/CacheIndexLoader.h"
#include "cache/CacheTree.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <filesystem>
#include <sys/stat.h>

using namespace cache;
using cache_fixture::ReadFile;
using cache_fixture::RecordingProgress;
using cache_fixture::WriteFile;

namespace {

class CacheRefreshTest : public ::testing::Test {
protected:
    std::string Root() const { return m_dir.Path().string() + "/"; }
    std::string Index() const { return ReadFile(m_dir.Path() / "!Proxy.fat"); }

    testing_support::TempDir m_dir;
    testing_support::RecordingPresenter m_presenter;
    platform::ScopedPresenter m_scoped{m_presenter};
    std::atomic<bool> m_stop{false};
    RecordingProgress m_progress;
};

TEST_F(CacheRefreshTest, WritesTheIndexOfTheStore) {
    cache_fixture::MakeStore(m_dir.Path());
    // An older, longer index is replaced completely.
    WriteFile(m_dir.Path() / "!Proxy.fat", std::string(10000, 'x'));

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), cache_fixture::kIndex);

    // The directory taken for a document is reported once; the empty file is not.
    EXPECT_EQ(m_presenter.Texts(),
              std::vector<std::string>{"Cannot open file " + Root() + std::string(cache_fixture::kUnreadable) +
                                       " from the cache."});
    EXPECT_EQ(m_presenter.messages[0].title, "Norvo Gateway Server");
    EXPECT_EQ(m_presenter.messages[0].buttons, platform::Buttons::Ok);

    std::vector<std::string> texts = m_progress.Texts();
    ASSERT_EQ(texts.size(), 15u);
    EXPECT_EQ(texts.front(), "Refresh started");
    EXPECT_EQ(texts[1], "Added hostname/a");
    EXPECT_EQ(texts[13], "Added nolineend.example/z");
    EXPECT_EQ(texts.back(), "Refresh End");
    EXPECT_EQ(m_progress.stepSizes, std::vector<int>{2});
    // One step for the start, each host directory, each document and the end.
    EXPECT_EQ(m_progress.steps, 1 + 4 + 13 + 1);
}

TEST_F(CacheRefreshTest, SameIndexWhateverTheRootsSpelling) {
    cache_fixture::MakeStore(m_dir.Path());
    EXPECT_EQ(RefreshCacheIndex(m_dir.Path().string(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), cache_fixture::kIndex);
    EXPECT_EQ(RefreshCacheIndex(m_dir.Path().string() + "\\", m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), cache_fixture::kIndex);
}

TEST_F(CacheRefreshTest, LoadOfTheIndexGivesTheTree) {
    cache_fixture::MakeStore(m_dir.Path());
    ASSERT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    CacheTree tree;
    EXPECT_EQ(LoadCacheIndex(Root(), tree, m_progress, m_stop), LoadResult::Loaded);
    EXPECT_EQ(tree.Format(), cache_fixture::kTree);
}

TEST_F(CacheRefreshTest, StoppedRefreshEndsWithTheNoteLines) {
    cache_fixture::MakeStore(m_dir.Path());
    m_progress.stop = &m_stop;
    m_progress.stopAfterAdded = 3;
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Stopped);
    EXPECT_EQ(Index(), "http://hostname/a 0A1B2C3D\\0000612f.tyr\r\n"
                       "http://hostname:80/index.html 0A1B2C3D\\9a2ac3ba.tyr\r\n"
                       "http://hostname/pics/logo.gif 0A1B2C3D\\d1111111.tyr\r\n"
                       "Refersh.operation.did.not.complete. \r\n"
                       "Partial.Cache.displayed. \r\n");
    EXPECT_EQ(m_progress.Texts().back(), "Refresh Operation Interupted.");
    EXPECT_GE(m_progress.resets, 1);

    m_stop = false;
    CacheTree tree;
    EXPECT_EQ(LoadCacheIndex(Root(), tree, m_progress, m_stop), LoadResult::Loaded);
    EXPECT_EQ(tree.Format(), "Cache Root\n"
                             "  hostname\n"
                             "    http://hostname/a\n"
                             "    http://hostname/pics/logo.gif\n"
                             "  hostname:80\n"
                             "    http://hostname:80/index.html\n"
                             "Partial.Cache.displayed.\n"
                             "Refersh.operation.did.not.complete.\n");
}

TEST_F(CacheRefreshTest, StopRequestedBeforeTheFirstFile) {
    cache_fixture::MakeStore(m_dir.Path());
    m_stop = true;
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Stopped);
    EXPECT_EQ(Index(), "Refersh.operation.did.not.complete. \r\nPartial.Cache.displayed. \r\n");
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(CacheRefreshTest, IndexThatCannotBeCreated) {
    const std::string missing = Root() + "no/such/dir/";
    EXPECT_EQ(RefreshCacheIndex(missing, m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts(),
              std::vector<std::string>{"Cannot (re)create cache file \"" + missing + "!Proxy.fat\"."});

    // The index's name taken by a directory.
    std::filesystem::create_directories(m_dir.Path() / "!Proxy.fat");
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts().back(), "Cannot (re)create cache file \"" + Root() + "!Proxy.fat\".");
}

TEST_F(CacheRefreshTest, EmptyRootWritesNothing) {
    // An empty root would name an index in whatever directory is current.
    EXPECT_EQ(RefreshCacheIndex("", m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>{"Cannot (re)create cache file \"!Proxy.fat\"."});
    EXPECT_FALSE(std::filesystem::exists("!Proxy.fat"));
}

TEST_F(CacheRefreshTest, OddEntriesInHostDirectories) {
    // A dangling link cannot be opened; a pipe reads as empty instead of blocking; a file that is
    // one line without line end keeps all of it; CR and zero bytes end the first line.
    WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "one.example/a\rb\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000002.TYR", std::string_view("two.example/a\0b\r\n", 18));
    std::filesystem::create_symlink("nowhere", m_dir.Path() / "AAAAAAAA/00000003.TYR");
    ASSERT_EQ(mkfifo((m_dir.Path() / "AAAAAAAA/00000004.TYR").c_str(), 0600), 0);
    WriteFile(m_dir.Path() / "AAAAAAAA/00000005.TYR", "\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000006.TYR", "six.example/" + std::string(3000, 'x') + "\r\n");
    // A file in the root and a link to a host directory.
    WriteFile(m_dir.Path() / "00000000.TYR", "root.example/\r\n");
    std::filesystem::create_directory_symlink("AAAAAAAA", m_dir.Path() / "BBBBBBBB");

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    const std::string six = "http://six.example/" + std::string(3000, 'x');
    const std::string lines = "http://one.example/a @\\00000001.tyr\r\n"
                              "http://two.example/a @\\00000002.tyr\r\n"
                              "http:// @\\00000005.tyr\r\n" +
                              six + " @\\00000006.tyr\r\n";
    std::string expected;
    for (std::string_view dir : {"AAAAAAAA", "BBBBBBBB"}) {
        std::string part = lines;
        for (std::size_t at; (at = part.find('@')) != std::string::npos;)
            part.replace(at, 1, dir);
        expected += part;
    }
    EXPECT_EQ(Index(), expected);
    const std::string link = Root() + "AAAAAAAA/00000003.TYR";
    EXPECT_EQ(m_presenter.Texts(),
              (std::vector<std::string>{"Cannot open file " + link + " from the cache.",
                                        "Cannot open file " + Root() + "BBBBBBBB/00000003.TYR from the cache."}));
}

TEST_F(CacheRefreshTest, ListingOrderIgnoresCase) {
    WriteFile(m_dir.Path() / "b0000000/00000001.TYR", "b.example/1\r\n");
    WriteFile(m_dir.Path() / "A0000000/0000000b.TYR", "a.example/b\r\n");
    WriteFile(m_dir.Path() / "A0000000/0000000A.TYR", "a.example/a\r\n");
    WriteFile(m_dir.Path() / "A0000000/0000000a.TYR", "a.example/a-lower\r\n");
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), "http://a.example/a A0000000\\0000000a.tyr\r\n"
                       "http://a.example/a-lower A0000000\\0000000a.tyr\r\n"
                       "http://a.example/b A0000000\\0000000b.tyr\r\n"
                       "http://b.example/1 b0000000\\00000001.tyr\r\n");
}

} // namespace
