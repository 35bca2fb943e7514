#include "cache/CacheRefresh.h"

#include "cache/CacheIndex.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"
#include "platform/Text.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <thread>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    EXPECT_EQ(cache::FormatCacheTree(tree), cache_fixture::kTree);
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
    EXPECT_EQ(cache::FormatCacheTree(tree), "Cache Root\n"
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

// Message 135 as it stands, and after it why: the system's reason.
TEST_F(CacheRefreshTest, IndexThatCannotBeCreated) {
    const std::string missing = Root() + "no/such/dir/";
    EXPECT_EQ(RefreshCacheIndex(missing, m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>{"Cannot (re)create cache file \"" + missing +
                                                            "!Proxy.fat\". Cause: no such file or directory."});
    EXPECT_EQ(m_progress.Texts().back(), m_presenter.Texts().back()) << "no \"Refresh started\" left behind";

    // The index's name taken by a directory.
    std::filesystem::create_directories(m_dir.Path() / "!Proxy.fat");
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts().back(),
              "Cannot (re)create cache file \"" + Root() + "!Proxy.fat\". Cause: the name is a folder.");
}

// Whether the file system of `folder` makes files without a name, which a killed writer cannot
// leave behind.
bool OffersUnnamedFiles(const std::filesystem::path& folder) {
    const int fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

// The names in `folder` that a writer of the index puts beside it.
std::vector<std::string> BesideTheIndex(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(".!Proxy.fat"))
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A refresh killed while it writes the index leaves the old index whole and, where the file
// system has unnamed files, nothing beside it; the next refresh clears what a kill left anyway.
TEST_F(CacheRefreshTest, AKilledRefreshLeavesNothingBesideTheIndex) {
    cache_fixture::MakeStore(m_dir.Path());
    WriteFile(m_dir.Path() / "!Proxy.fat", "old\r\n");

    // Killed at its first document, after the index was opened.
    class KilledAtFirstDocument final : public RecordingProgress {
    public:
        void ShowStatusMessage(int id, std::string_view argument, StatusMark mark) override {
            if (id == 137)
                raise(SIGKILL);
            RecordingProgress::ShowStatusMessage(id, argument, mark);
        }
    };
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KilledAtFirstDocument progress;
        RefreshCacheIndex(Root(), progress, m_stop, nullptr, 0);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
    EXPECT_EQ(Index(), "old\r\n");
    if (OffersUnnamedFiles(m_dir.Path())) {
        EXPECT_EQ(BesideTheIndex(m_dir.Path()), std::vector<std::string>{});
    }

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), cache_fixture::kIndex);
    EXPECT_EQ(BesideTheIndex(m_dir.Path()), std::vector<std::string>{});
}

// A refresh removes the files that refreshes which no longer run left beside the index, and
// nothing else: not those of a running process, not what only looks alike, not a link.
TEST_F(CacheRefreshTest, ARefreshRemovesWhatKilledRefreshesLeft) {
    const int ended = testing_support::EndedProcess();
    ASSERT_GT(ended, 0);
    const std::string dead = std::to_string(ended), running = std::to_string(getppid());

    WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "a.example/a\r\n");
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".!Proxy.fat." + dead + "-0", true},
        {".!Proxy.fat." + dead + "-17", true},
        {".!Proxy.fat." + running + "-0", false},
        {".!Proxy.fat." + std::to_string(getpid()) + "-0", false}, // this very process
        {".!Proxy.fat." + dead + "-0x", false},
        {".!Proxy.fat." + dead, false},
        {".!Proxy.fat.abc-0", false},
        {".!Proxy.fat." + dead + "-1-2", false},
        {".!proxy.fat." + dead + "-0", false},
        {".other." + dead + "-0", false},
    };
    for (const auto& c : cases)
        WriteFile(m_dir.Path() / c.name, "http://leftover.example/ x\r\n");
    testing_support::TempDir elsewhere;
    WriteFile(elsewhere.Path() / "kept", "kept");
    const std::string link = ".!Proxy.fat." + dead + "-5";
    std::filesystem::create_symlink(elsewhere.Path() / "kept", m_dir.Path() / link);

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), "http://a.example/a AAAAAAAA\\00000001.tyr\r\n");
    for (const auto& c : cases)
        EXPECT_EQ(std::filesystem::exists(m_dir.Path() / c.name), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(m_dir.Path() / link));
    EXPECT_EQ(ReadFile(elsewhere.Path() / "kept"), "kept");
}

TEST_F(CacheRefreshTest, EmptyRootWritesNothing) {
    // An empty root would name an index in whatever directory is current.
    EXPECT_EQ(RefreshCacheIndex("", m_progress, m_stop), RefreshResult::IndexFailed);
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>{"Cannot (re)create cache file \"!Proxy.fat\"."});
    EXPECT_FALSE(std::filesystem::exists("!Proxy.fat"));
}

TEST_F(CacheRefreshTest, OddEntriesInHostDirectories) {
    // A link and a pipe are no document files; a file that is one line without line end keeps all
    // of it; CR and zero bytes end the first line.
    WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "one.example/a\rb\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000002.TYR", std::string_view("two.example/a\0b\r\n", 18));
    std::filesystem::create_symlink("nowhere", m_dir.Path() / "AAAAAAAA/00000003.TYR");
    ASSERT_EQ(mkfifo((m_dir.Path() / "AAAAAAAA/00000004.TYR").c_str(), 0600), 0);
    WriteFile(m_dir.Path() / "AAAAAAAA/00000005.TYR", "\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000006.TYR", "six.example/end");
    // A file in the root and a link to a host directory: neither is a host directory.
    WriteFile(m_dir.Path() / "00000000.TYR", "root.example/\r\n");
    std::filesystem::create_directory_symlink("AAAAAAAA", m_dir.Path() / "BBBBBBBB");

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), "http://one.example/a AAAAAAAA\\00000001.tyr\r\n"
                       "http://two.example/a AAAAAAAA\\00000002.tyr\r\n"
                       "http:// AAAAAAAA\\00000005.tyr\r\n"
                       "http://six.example/end AAAAAAAA\\00000006.tyr\r\n");
    EXPECT_EQ(m_presenter.Texts(),
              (std::vector<std::string>{"Cannot open file " + Root() + "AAAAAAAA/00000003.TYR from the cache.",
                                        "Cannot open file " + Root() + "AAAAAAAA/00000004.TYR from the cache."}));
}

// A document's first line is read from its first 1023 bytes: a longer line gives its first 1022
// characters, and a control character beyond them is never seen.
TEST_F(CacheRefreshTest, FirstLineLimit) {
    const std::string host = "long.example/";
    const struct {
        const char* name;
        std::string content;
        std::string address; // empty: skipped
    } cases[] = {
        {"1022 characters and CR LF", host + std::string(1009, 'a') + "\r\n", host + std::string(1009, 'a')},
        {"1022 characters and LF", host + std::string(1009, 'b') + "\n", host + std::string(1009, 'b')},
        {"1023 characters", host + std::string(1010, 'c') + "\r\n", host + std::string(1009, 'c')},
        {"3000 characters", host + std::string(2987, 'd') + "\r\n", host + std::string(1009, 'd')},
        {"a tab beyond the limit", host + std::string(1500, 'e') + "\tf\r\n", host + std::string(1009, 'e')},
        {"a tab within it", host + std::string(500, 'g') + "\t" + std::string(1500, 'g') + "\r\n", ""},
    };
    for (const auto& c : cases) {
        testing_support::TempDir root;
        WriteFile(root.Path() / "AAAAAAAA/00000001.TYR", c.content);
        std::atomic<bool> stop{false};
        RecordingProgress progress;
        EXPECT_EQ(RefreshCacheIndex(root.Path().string(), progress, stop), RefreshResult::Completed) << c.name;
        EXPECT_EQ(ReadFile(root.Path() / "!Proxy.fat"),
                  c.address.empty() ? "" : "http://" + c.address + " AAAAAAAA\\00000001.tyr\r\n")
            << c.name;
    }
}

// A folder of many documents is read a batch of files at a time: every entry keeps its place,
// whatever batch it fell in and whatever it is (hidden, empty, a folder, a first line without
// its line end, which is read again by itself).
TEST_F(CacheRefreshTest, AFolderOfManyDocumentsKeepsItsOrder) {
    std::string expected;
    std::size_t folders = 0;
    for (int i = 0; i < 150; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%08X.TYR", i);
        const std::filesystem::path path = m_dir.Path() / "AAAAAAAA" / name;
        if (i % 13 == 4) {
            std::filesystem::create_directories(path);
            ++folders;
        } else if (i % 11 == 5) {
            WriteFile(path, "");
        } else if (i % 7 == 3) {
            WriteFile(m_dir.Path() / "AAAAAAAA" / ("." + std::string(name)), "hidden.example/\r\n");
        } else {
            const std::string line = "d.example/page" + std::to_string(i);
            WriteFile(path, i % 17 == 2 ? line : line + "\r\nDate: x\r\n");
            expected += "http://" + line + " AAAAAAAA\\" + platform::ToLowerAscii(name) + "\r\n";
        }
    }
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), expected);
    ASSERT_EQ(m_presenter.messages.size(), folders) << "each folder in a document's place is named";
    EXPECT_NE(m_presenter.messages.front().text.find("AAAAAAAA/00000004.TYR"), std::string::npos)
        << m_presenter.messages.front().text;
}

// A name or first line with a control character would break the index's lines (a folder
// "new⏎line", a file "x⏎y.TYR") or drive whatever shows it: such entries are skipped and counted
// in the last status. Hidden entries are not counted.
TEST_F(CacheRefreshTest, ControlCharactersNeverReachTheIndex) {
    WriteFile(m_dir.Path() / "new\nline/x\ny.TYR", "a.example/a\r\nb.example/b\r\n");
    WriteFile(m_dir.Path() / "new\nline/00000001.TYR", "c.example/c\r\n");
    WriteFile(m_dir.Path() / ".hidden\n/00000001.TYR", "d.example/d\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/x\ty.TYR", "e.example/e\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/.x\ny.TYR", "f.example/f\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "tab.example/a\tb\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000002.TYR", "esc.example/\x1b[2J\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000003.TYR", "del.example/\x7f\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000004.TYR", "good.example/caf\xe9\x80\r\n");
    WriteFile(m_dir.Path() / "BBBBBBBB/00000001.TYR", "ok.example/\r\n");

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), "http://good.example/caf\xe9\x80 AAAAAAAA\\00000004.tyr\r\n"
                       "http://ok.example/ BBBBBBBB\\00000001.tyr\r\n");
    EXPECT_TRUE(m_presenter.messages.empty());
    ASSERT_FALSE(m_progress.statuses.empty());
    EXPECT_EQ(m_progress.statuses.back().text,
              "Refresh End (5 entries skipped: a control character in the name or the first line)");

    // One entry; none at all leaves the status as it always was.
    std::filesystem::remove_all(m_dir.Path() / "new\nline");
    std::filesystem::remove_all(m_dir.Path() / "AAAAAAAA");
    WriteFile(m_dir.Path() / "CCCCCCCC/0000000\x01.TYR", "g.example/\r\n");
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(m_progress.statuses.back().text,
              "Refresh End (1 entry skipped: a control character in the name or the first line)");
    std::filesystem::remove_all(m_dir.Path() / "CCCCCCCC");
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(m_progress.statuses.back().text, "Refresh End");
    EXPECT_EQ(Index(), "http://ok.example/ BBBBBBBB\\00000001.tyr\r\n");
}

// Links lead outside the cache: a document that is a link, and a host folder that is one, are
// never read, whatever they point at.
TEST_F(CacheRefreshTest, LinksAreNotFollowed) {
    testing_support::TempDir outside;
    WriteFile(outside.Path() / "passwd", "root:x:0:0:root:/root:/bin/bash\r\n");
    WriteFile(outside.Path() / "host/00000001.TYR", "outside.example/a\r\n");
    WriteFile(m_dir.Path() / "81361B3F/00000001.TYR", "inside.example/a\r\n");
    std::filesystem::create_symlink(outside.Path() / "passwd", m_dir.Path() / "81361B3F/66666666.TYR");
    std::filesystem::create_directory_symlink(outside.Path() / "host", m_dir.Path() / "99999999");

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_EQ(Index(), "http://inside.example/a 81361B3F\\00000001.tyr\r\n");
    EXPECT_EQ(m_presenter.Texts(),
              std::vector<std::string>{"Cannot open file " + Root() + "81361B3F/66666666.TYR from the cache."});
}

// An index that is a link is replaced by the new index; what it pointed at is never written,
// even by a refresh that may write anywhere.
TEST_F(CacheRefreshTest, ALinkedIndexIsReplacedNotFollowed) {
    testing_support::TempDir outside;
    WriteFile(outside.Path() / "target", "keep me\r\n");
    WriteFile(m_dir.Path() / "AAAAAAAA/00000001.TYR", "a.example/a\r\n");
    std::filesystem::create_symlink(outside.Path() / "target", m_dir.Path() / "!Proxy.fat");

    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Completed);
    EXPECT_FALSE(std::filesystem::is_symlink(m_dir.Path() / "!Proxy.fat"));
    EXPECT_EQ(Index(), "http://a.example/a AAAAAAAA\\00000001.tyr\r\n");
    EXPECT_EQ(ReadFile(outside.Path() / "target"), "keep me\r\n");

    // A stopped refresh replaces it as well.
    std::filesystem::remove(m_dir.Path() / "!Proxy.fat");
    std::filesystem::create_symlink(outside.Path() / "target", m_dir.Path() / "!Proxy.fat");
    m_stop = true;
    EXPECT_EQ(RefreshCacheIndex(Root(), m_progress, m_stop), RefreshResult::Stopped);
    EXPECT_EQ(Index(), std::string(kStoppedNoteLines));
    EXPECT_EQ(ReadFile(outside.Path() / "target"), "keep me\r\n");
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

// The stores the walk on worker threads is compared on: every kind of entry, and more host
// folders than the workers run ahead of the writer.
struct StoreCase {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
};

void MakeOddStore(const std::filesystem::path& root) {
    WriteFile(root / "AAAAAAAA/00000001.TYR", "one.example/a\rb\r\n");
    WriteFile(root / "AAAAAAAA/00000002.TYR", std::string_view("two.example/a\0b\r\n", 18));
    std::filesystem::create_symlink("nowhere", root / "AAAAAAAA/00000003.TYR");
    ASSERT_EQ(mkfifo((root / "AAAAAAAA/00000004.TYR").c_str(), 0600), 0);
    WriteFile(root / "AAAAAAAA/00000005.TYR", "\r\n");
    WriteFile(root / "AAAAAAAA/00000006.TYR", "six.example/end");
    WriteFile(root / "00000000.TYR", "root.example/\r\n");
    std::filesystem::create_directory_symlink("AAAAAAAA", root / "BBBBBBBB");
    std::filesystem::create_directories(root / "CCCCCCCC"); // an empty folder
}

void MakeControlStore(const std::filesystem::path& root) {
    WriteFile(root / "new\nline/x\ny.TYR", "a.example/a\r\n");
    WriteFile(root / ".hidden\n/00000001.TYR", "d.example/d\r\n");
    WriteFile(root / "AAAAAAAA/x\ty.TYR", "e.example/e\r\n");
    WriteFile(root / "AAAAAAAA/00000001.TYR", "tab.example/a\tb\r\n");
    WriteFile(root / "AAAAAAAA/00000004.TYR", "good.example/caf\xe9\x80\r\n");
    WriteFile(root / "BBBBBBBB/00000001.TYR", "ok.example/\r\n");
    std::filesystem::create_symlink("/etc/passwd", root / "BBBBBBBB/66666666.TYR");
}

// 150 folders of up to 7 entries: documents, an empty file, a hidden one, a folder in place of
// a document every tenth folder, and long first lines.
void MakeManyFolders(const std::filesystem::path& root) {
    for (int h = 0; h < 150; ++h) {
        char host[16];
        std::snprintf(host, sizeof host, "%08X", h * 7919);
        for (int d = 0; d < h % 6; ++d) {
            char doc[24];
            std::snprintf(doc, sizeof doc, "%08X.%s", d * 104729 + h, d == 2 ? "FTP" : "TYR");
            WriteFile(root / host / doc, "h" + std::to_string(h) + ".example/" + std::string(d * 300, 'p') + "\r\n");
        }
        WriteFile(root / host / "0000000E.TYR", "");
        WriteFile(root / host / ".x.TYR", "hidden.example/\r\n");
        if (h % 10 == 3)
            std::filesystem::create_directories(root / host / "DDDDDDDD.TYR");
    }
}

const StoreCase kStores[] = {
    {"every kind of entry", [](const std::filesystem::path& r) { cache_fixture::MakeStore(r); }},
    {"links, pipes and odd first lines", MakeOddStore},
    {"control characters", MakeControlStore},
    {"150 folders", MakeManyFolders},
    {"no folders", [](const std::filesystem::path&) {}},
};

// Everything a refresh leaves and reports.
struct RefreshRecord {
    RefreshResult result;
    std::string index;
    std::vector<std::string> messages;
    std::vector<std::string> statuses;
    int steps;
    std::size_t skipped;

    bool operator==(const RefreshRecord& o) const {
        return result == o.result && index == o.index && messages == o.messages && statuses == o.statuses &&
               steps == o.steps && skipped == o.skipped;
    }
};

RefreshRecord RunRefresh(const std::filesystem::path& root, unsigned workers, int stopAfterAdded = 0) {
    testing_support::RecordingPresenter presenter;
    platform::ScopedPresenter scoped{presenter};
    std::atomic<bool> stop{false};
    RecordingProgress progress;
    progress.stop = &stop;
    progress.stopAfterAdded = stopAfterAdded;
    RefreshRecord record{};
    record.result = RefreshCacheIndex(root.string() + "/", progress, stop, &record.skipped, workers);
    record.index = ReadFile(root / "!Proxy.fat");
    record.messages = presenter.Texts();
    record.statuses = progress.Texts();
    record.steps = progress.steps;
    return record;
}

// The walk on worker threads writes the bytes, shows the messages and statuses, and counts the
// skipped entries exactly as the walk on one thread does.
TEST(CacheRefreshWorkersTest, SameIndexAndReportsAsOneThread) {
    for (const StoreCase& store : kStores) {
        testing_support::TempDir root;
        store.make(root.Path());
        const RefreshRecord alone = RunRefresh(root.Path(), 0);
        ASSERT_EQ(alone.result, RefreshResult::Completed) << store.name;
        for (unsigned workers : {1u, 2u, 4u}) {
            const RefreshRecord parallel = RunRefresh(root.Path(), workers);
            EXPECT_TRUE(parallel == alone) << store.name << ", " << workers << " workers:\n"
                                           << parallel.index << "\n---\n"
                                           << alone.index;
        }
    }
    // The fixture's index, written out, so that both walks are held to it and not only to each other.
    testing_support::TempDir root;
    cache_fixture::MakeStore(root.Path());
    EXPECT_EQ(RunRefresh(root.Path(), 2).index, cache_fixture::kIndex);
}

// A stop request raised while a document is reported ends the index at the same line, with the
// two note lines, however far ahead the workers have read.
TEST(CacheRefreshWorkersTest, StopPartWayEndsWithTheNoteLines) {
    testing_support::TempDir root;
    MakeManyFolders(root.Path());
    for (int after : {1, 2, 37, 200, 369}) {
        const RefreshRecord alone = RunRefresh(root.Path(), 0, after);
        ASSERT_EQ(alone.result, RefreshResult::Stopped) << after;
        ASSERT_GE(alone.index.size(), kStoppedNoteLines.size());
        EXPECT_EQ(alone.index.substr(alone.index.size() - kStoppedNoteLines.size()), kStoppedNoteLines) << after;
        EXPECT_EQ(alone.statuses.back(), "Refresh Operation Interupted.");
        for (unsigned workers : {1u, 2u}) {
            const RefreshRecord parallel = RunRefresh(root.Path(), workers, after);
            EXPECT_TRUE(parallel == alone) << after << " documents, " << workers << " workers:\n" << parallel.index;
        }
    }
}

// A stop raised from another thread at any moment: the index is a beginning of the full index
// followed by the two note lines.
TEST(CacheRefreshWorkersTest, StopFromAnotherThread) {
    testing_support::TempDir root;
    MakeManyFolders(root.Path());
    const std::string full = RunRefresh(root.Path(), 0).index;
    for (int delayUs : {0, 200, 2000}) {
        testing_support::RecordingPresenter presenter;
        platform::ScopedPresenter scoped{presenter};
        std::atomic<bool> stop{false};
        RecordingProgress progress;
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            stop = true;
        });
        const RefreshResult result = RefreshCacheIndex(root.Path().string(), progress, stop, nullptr, 2);
        stopper.join();
        const std::string index = ReadFile(root.Path() / "!Proxy.fat");
        if (result == RefreshResult::Completed) {
            EXPECT_EQ(index, full); // finished before the request
            continue;
        }
        ASSERT_EQ(result, RefreshResult::Stopped);
        ASSERT_GE(index.size(), kStoppedNoteLines.size());
        const std::size_t written = index.size() - kStoppedNoteLines.size();
        EXPECT_EQ(index.substr(written), kStoppedNoteLines);
        EXPECT_EQ(full.compare(0, written, index, 0, written), 0) << delayUs;
    }
}

} // namespace
