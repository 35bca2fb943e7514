/*
 * Turns index texts into trees and compares the printed result with the expected one. Most tests
 * go through the fixture, which writes the text as the index file of a temporary directory and
 * loads it into a shared tree, with a recording progress and a stop flag. Others drive the loader
 * by hand: Start, then Feed with pieces of any size, then Finish, after which the site array can
 * be read too. The last tests feed one text in different pieces and expect the same outcome,
 * including loads that end early.
 */
#include "cache/CacheIndexLoader.h"
#include "cache/CacheProgressSink.h"
#include "cache/CacheSecondThread.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"
#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <filesystem>
#include <limits>

using namespace cache;
using cache_fixture::RecordingProgress;
using cache_fixture::WriteFile;

namespace {

using namespace std::string_view_literals;

class CacheLoadTest : public ::testing::Test {
protected:
    std::string Root() const { return m_dir.Path().string() + "/"; }

    // Writes the index anew for this call, then loads it from the directory. The result is
    // returned unchecked, so tests of failing loads use this one.
    LoadResult Load(std::string_view index, const LoadOptions& options = {}) {
        WriteFile(m_dir.Path() / "!Proxy.fat", index);
        return LoadCacheIndex(Root(), m_tree, m_progress, m_stop, options);
    }

    // A load that fails is reported but still printed, so the comparison that follows shows what
    // the tree held.
    std::string Loaded(std::string_view index) {
        EXPECT_EQ(Load(index), LoadResult::Loaded);
        return cache::FormatCacheTree(m_tree);
    }

    testing_support::TempDir m_dir;
    testing_support::RecordingPresenter m_presenter;
    platform::ScopedPresenter m_scoped{m_presenter};
    // Handed to the loads by reference, so a change made by a test between two pieces is seen by a
    // loader already at work.
    std::atomic<bool> m_stop{false};
    RecordingProgress m_progress;
    // Several loads of one test go into this same tree. A load has to replace what the one before
    // left, or later cases of a table would show sites of earlier ones.
    CacheTree m_tree;
};

TEST_F(CacheLoadTest, SiteRules) {
    const struct {
        const char* name;
        // Views keep their length: the case with a zero byte is written with the sv suffix, since
        // a plain literal would be cut off there and lose its last lines.
        std::string_view index;
        // Two blanks of indent stand for one level. The line "Cache Root" comes out as the
        // top-level item "Cache", cut at its blank, and sorts just before the real root.
        std::string_view tree;
    } cases[] = {
        {"same host with paths shares one site; lines without a path get a site each",
         "http://a.example/1 x\\1.tyr\r\nhttp://b.example x\\2.tyr\r\nhttp://a.example/2 x\\3.tyr\r\n"
         "http://b.example x\\4.tyr\r\n",
         "Cache Root\n  a.example\n    http://a.example/1\n    http://a.example/2\n"
         "  b.example\n    http://b.example\n  b.example\n    http://b.example\n"},
        {"a later line with a path joins the first site of its name",
         "http://b.example x\\1.tyr\r\nhttp://b.example x\\2.tyr\r\nhttp://b.example/p x\\3.tyr\r\n",
         "Cache Root\n  b.example\n    http://b.example\n    http://b.example/p\n  b.example\n    http://b.example\n"},
        {"port 80 and no port, and letter case, make different sites",
         "http://h.example:80/a x\\1.tyr\r\nhttp://h.example/b x\\2.tyr\r\nhttp://H.example/c x\\3.tyr\r\n",
         "Cache Root\n  h.example\n    http://h.example/b\n  H.example\n    http://H.example/c\n"
         "  h.example:80\n    http://h.example:80/a\n"},
        {"lines without // are top-level items, sorted with the root",
         "zeta x\\1.tyr\r\nalpha\r\nhttp://s.example/a x\\2.tyr\r\nCache Root\r\n",
         "alpha\nCache\nCache Root\n  s.example\n    http://s.example/a\nzeta\n"},
        {"the host runs from the first // to the next /",
         "ftp://f.example/a//b x\r\nweird//h.example x\r\nhttp:///empty-host x\r\n",
         "Cache Root\n  \n    http:///empty-host\n  f.example\n    ftp://f.example/a//b\n"
         "  h.example\n    weird//h.example\n"},
        {"LF and CR LF line ends, a last line without one, an empty line, a stray CR and a zero byte",
         "http://a.example/1 x\nhttp://a.example/2\r\n\r\nhttp://a.example/3\rtail x\r\n"
         "http://a.example/4\0zero x\nhttp://a.example/5"sv,
         "\\x0d\\x0a\nCache Root\n  a.example\n    http://a.example/1\n    http://a.example/2\n    http://a.example/3\n"
         "    http://a.example/4\n    http://a.example/5\n"},
        {"children sort without regard to case, equal texts in index order",
         "http://s.example/b x\r\nhttp://s.example/A x\r\nhttp://s.example/a x\r\nhttp://s.example/B x\r\n",
         "Cache Root\n  s.example\n    http://s.example/A\n    http://s.example/a\n    http://s.example/b\n"
         "    http://s.example/B\n"},
        {"an empty index", "", "Cache Root\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loaded(c.index), c.tree) << c.name;
}

// A damaged line keeps the place the rules give it, but never shows an empty name or a raw
// control character: its text is shown with every byte outside printable ASCII written \xHH,
// the whole line when nothing stands before its first blank.
TEST_F(CacheLoadTest, DamagedLinesShowEscaped) {
    // The escaping is decided for a line as a whole. One control character turns every byte
    // outside printable ASCII into \xHH, as with \xff and \xfe in the binary case, while a line
    // without any keeps its \xe9 and \x80 as raw bytes.
    const struct {
        const char* name;
        std::string_view index;
        // A doubled backslash here means the four characters \x0d as the tree shows them; a single
        // one, as in the last case, means the byte itself.
        std::string_view tree;
    } cases[] = {
        {"a line that begins with a blank", " 0A1B2C3D\\0000612f.tyr\r\n", "\\x200A1B2C3D\\0000612f.tyr\nCache Root\n"},
        {"empty lines, with CR LF and LF", "\r\n\n", "\\x0a\n\\x0d\\x0a\nCache Root\n"},
        {"zero bytes", "\0\0\0 x\\y.tyr\r\n"sv, "\\x00\\x00\\x00\\x20x\\y.tyr\nCache Root\n"},
        {"binary bytes with a control character", "\xff\xfe\x01z x\r\n", "\\xff\\xfe\\x01z\nCache Root\n"},
        {"a control character in the address", "http://h.example/a\tb x\r\nhttp://h.example/c x\r\n",
         "Cache Root\n  h.example\n    http://h.example/a\\x09b\n    http://h.example/c\n"},
        {"and in the host", "http://h\x1b[2J.example/a x\r\n",
         "Cache Root\n  h\\x1b[2J.example\n    http://h\\x1b[2J.example/a\n"},
        {"a last line that is a CR", "http://h.example/a x\r\n\r",
         "\\x0d\nCache Root\n  h.example\n    http://h.example/a\n"},
        {"other bytes of an intact line stay as they are", "http://caf\xe9.example/\x80 x\r\n",
         "Cache Root\n  caf\xe9.example\n    http://caf\xe9.example/\x80\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Loaded(c.index), c.tree) << c.name;

    // A long damaged line shows its first 1023 bytes.
    std::string shown;
    // One byte becomes four characters, so the name is 4092 characters long and then has three
    // dots. The limit counts bytes of the line, not characters of the shown text.
    for (int i = 0; i < 1023; ++i)
        shown += "\\x00";
    EXPECT_EQ(Loaded(std::string(5000, '\0') + "\r\n"), shown + "...\nCache Root\n");
}

TEST_F(CacheLoadTest, ItemKindsAndImages) {
    Loaded("http://p.example/a.jpg x\r\nhttp://p.example/b.GIF x\r\nhttp://p.example/c.jpeg x\r\n"
           "http://p.example/gif/d.html x\r\nhttp://p.example/e.html x\r\nnote. \r\n");
    // An ASSERT, because the test indexes the top level further down: the root first, then the
    // note.
    ASSERT_EQ(m_tree.TopLevel().size(), 2u);
    CacheTree::ItemId root = m_tree.RootItem();
    EXPECT_EQ(m_tree.Text(root), "Cache Root");
    EXPECT_EQ(m_tree.Kind(root), CacheItemKind::Root);
    EXPECT_EQ(CacheItemImage(m_tree.Kind(root)), 0);
    ASSERT_EQ(m_tree.Children(root).size(), 1u);
    CacheTree::ItemId site = m_tree.Children(root)[0];
    EXPECT_EQ(CacheItemImage(m_tree.Kind(site)), 2);
    EXPECT_EQ(m_tree.Parent(site), root);

    // Collected in child order, so the comparison checks the sorting along with the images.
    std::vector<std::pair<std::string, int>> documents;
    for (CacheTree::ItemId item : m_tree.Children(site))
        documents.emplace_back(m_tree.Text(item), CacheItemImage(m_tree.Kind(item)));
    // The image depends on text anywhere in the address, and on its case: "/gif/d.html" gets the
    // same 6 as a.jpg because of its directory, while "b.GIF" gets the 4 of an ordinary page.
    EXPECT_EQ(documents, (std::vector<std::pair<std::string, int>>{{"http://p.example/a.jpg", 6},
                                                                   {"http://p.example/b.GIF", 4},
                                                                   {"http://p.example/c.jpeg", 6},
                                                                   {"http://p.example/e.html", 4},
                                                                   {"http://p.example/gif/d.html", 6}}));
    CacheTree::ItemId note = m_tree.TopLevel()[1];
    // The blank after the full stop ends the text, so "note. " becomes "note." without it.
    EXPECT_EQ(m_tree.Text(note), "note.");
    EXPECT_EQ(CacheItemImage(m_tree.Kind(note)), 4);
    EXPECT_EQ(m_tree.Parent(note), CacheTree::kNoItem);
}

TEST_F(CacheLoadTest, StatusOfALoad) {
    Loaded("http://a.example/1 x\r\nhttp://a.example/2 x\r\n");
    // The statuses are indexed below, so the test has to end here if one is missing.
    ASSERT_EQ(m_progress.statuses.size(), 2u);
    EXPECT_EQ(m_progress.statuses[0].text, "Loading the Cache Information.");
    EXPECT_TRUE(m_progress.statuses[0].repaint);
    EXPECT_EQ(m_progress.statuses[1].text, "Ready...");
    EXPECT_FALSE(m_progress.statuses[1].repaint); // text only
    EXPECT_EQ(m_progress.stepSizes, std::vector<int>{1});
    // An index of n lines gives 3 + n steps. The stop positions in the large-piece test count on
    // this.
    EXPECT_EQ(m_progress.steps, 3 + 2); // before the array, before the root, after opening, one a line
    EXPECT_EQ(m_progress.resets, 2);
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(CacheLoadTest, LongLinesAreReadWhole) {
    // Path and host are both far longer than usual, 5000 and 213 characters, and neither may be
    // cut. The limit of 1023 bytes holds for damaged lines, not for an intact one like this.
    const std::string path(5000, 'p');
    const std::string host = "long.example:" + std::string(200, '9');
    EXPECT_EQ(Loaded("http://" + host + "/" + path + " x\\1.tyr\r\n"),
              "Cache Root\n  " + host + "\n    http://" + host + "/" + path + "\n");
}

TEST_F(CacheLoadTest, NoCacheRoot) {
    // An empty root ends the load before any file is looked for. The tree then holds a single item
    // of kind LoadError in the root's place, with the same text as the status and -1 for its
    // image.
    EXPECT_EQ(LoadCacheIndex("", m_tree, m_progress, m_stop), LoadResult::NoRoot);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Can't read cache... Please check the cache path.\n");
    EXPECT_EQ(m_tree.Kind(m_tree.RootItem()), CacheItemKind::LoadError);
    EXPECT_EQ(CacheItemImage(CacheItemKind::LoadError), -1);
    EXPECT_EQ(m_progress.Texts(), std::vector<std::string>{"Can't read cache... Please check the cache path."});
    EXPECT_EQ(m_progress.resets, 1);
}

TEST_F(CacheLoadTest, NoIndexLeavesTheRootItem) {
    EXPECT_EQ(LoadCacheIndex(Root(), m_tree, m_progress, m_stop), LoadResult::NoIndex);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n");
    // Three things count as no index: a directory without the file, a directory that does not
    // exist, and, below, a directory standing where the file should be. None of them puts up a
    // message box.
    EXPECT_EQ(LoadCacheIndex(Root() + "missing/", m_tree, m_progress, m_stop), LoadResult::NoIndex);
    std::filesystem::create_directory(m_dir.Path() / "!Proxy.fat");
    EXPECT_EQ(LoadCacheIndex(Root(), m_tree, m_progress, m_stop), LoadResult::NoIndex);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n");
    EXPECT_TRUE(m_presenter.messages.empty());
}

// A load without an index has ended: its status says so, not "Loading the Cache Information.",
// and the bar is empty again, as a display shows them once the load is over.
TEST_F(CacheLoadTest, NoIndexEndsTheLoadInTheStatusAndTheBar) {
    for (const std::string& root : {Root(), Root() + "missing/"}) {
        // A new display for each root, so the second round cannot pass on a status left by the
        // first.
        CacheProgressSink display(m_stop);
        EXPECT_EQ(LoadCacheIndex(root, m_tree, display, m_stop), LoadResult::NoIndex) << root;
        const CacheProgressSink::Status status = display.TakeStatus();
        EXPECT_EQ(status.text, "No cache index to load: a refresh builds one.") << root;
        EXPECT_EQ(status.position, 0) << root;
        // Steps were counted, so the position 0 comes from emptying the bar at the end and not
        // from a bar that was never moved.
        EXPECT_GT(status.steps, 0u) << root;
    }
}

// An index that is a link could show the first field of every line of any file the user may
// read: it is not followed, and counts as no index (a refresh puts a real one in its place).
TEST_F(CacheLoadTest, ALinkedIndexIsNoIndex) {
    testing_support::TempDir outside;
    // The second line is a proper index line. If the link were followed, the load would succeed
    // and show a.example, so the result tells the two cases apart.
    WriteFile(outside.Path() / "shadow", "root:$6$salt$hash:19000:0:99999:7::: x\\y\r\nhttp://a.example/1 x\r\n");
    std::filesystem::create_symlink(outside.Path() / "shadow", m_dir.Path() / "!Proxy.fat");
    EXPECT_EQ(LoadCacheIndex(Root(), m_tree, m_progress, m_stop), LoadResult::NoIndex);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n");
}

TEST_F(CacheLoadTest, RootWithEitherSeparator) {
    WriteFile(m_dir.Path() / "!Proxy.fat", "http://a.example/1 x\r\n");
    // Root() ends in a slash, so the other tests cover that form. Here the root has no separator
    // at all, then a backslash, and both must lead to the same file.
    for (const std::string& root : {m_dir.Path().string(), m_dir.Path().string() + "\\"}) {
        EXPECT_EQ(LoadCacheIndex(root, m_tree, m_progress, m_stop), LoadResult::Loaded) << root;
        EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n  a.example\n    http://a.example/1\n") << root;
    }
}

TEST_F(CacheLoadTest, StopRequest) {
    // Raised before the load begins: the root item is still made, but the line is not taken in.
    m_stop = true;
    EXPECT_EQ(Load("http://a.example/1 x\r\n"), LoadResult::Stopped);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n");
    EXPECT_EQ(m_progress.Texts().back(), "Refresh Operation Interupted.");

    // Between lines: what was read stays, in its view order.
    m_stop = false;
    CacheIndexLoader loader(m_tree, m_progress, m_stop);
    ASSERT_TRUE(loader.Start());
    // The piece ends inside a host name. The unfinished line is held back until more input
    // completes it, so b.example is not in the tree yet.
    EXPECT_TRUE(loader.Feed("http://a.example/2 x\r\nhttp://a.example/1 x\r\nhttp://b.exa"));
    m_stop = true;
    // The rest of the line arrives after the request and is not taken, so b.example never appears.
    // Later pieces are refused in the same way.
    EXPECT_FALSE(loader.Feed("mple/1 x\r\n"));
    EXPECT_FALSE(loader.Feed("http://c.example/1 x\r\n"));
    // Finish is needed after a stop too: it puts the documents in view order, /1 before /2,
    // although they were read the other way round.
    EXPECT_EQ(loader.Finish(), LoadResult::Stopped);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n  a.example\n    http://a.example/1\n    http://a.example/2\n");
}

// The array starts at 25 and doubles as soon as a site fills it, not when the next one finds no
// room, so there is a free place after each site. For 101 sites it grows at the 25th to 50, at the
// 50th to 100 and at the 100th to 200.
TEST_F(CacheLoadTest, SiteArrayGrowsByDoubling) {
    const struct {
        int sites;
        std::size_t capacity;
    } cases[] = {{0, 25}, {24, 25}, {25, 50}, {49, 50}, {50, 100}, {101, 200}};
    for (const auto& c : cases) {
        CacheIndexLoader loader(m_tree, m_progress, m_stop);
        ASSERT_TRUE(loader.Start());
        for (int i = 0; i < c.sites; ++i) {
            // Lines without "//" in between change nothing.
            loader.Feed("http://s" + std::to_string(i) + ".example/a x\r\nnote x\r\n");
        }
        EXPECT_EQ(loader.Finish(), LoadResult::Loaded);
        EXPECT_EQ(loader.SiteCount(), static_cast<std::size_t>(c.sites));
        EXPECT_EQ(loader.Capacity(), c.capacity) << c.sites << " sites";
    }
}

TEST_F(CacheLoadTest, NoSiteArray) {
    LoadOptions options;
    // One below the first size of 25, so the array cannot be made at all. The load ends before its
    // first line with an error item in the root's place, and reports it in the status without a
    // box.
    options.siteCapacityLimit = 24;
    EXPECT_EQ(Load("http://a.example/1 x\r\n", options), LoadResult::NoSiteArray);
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Can't alloc memory for site array.\n");
    EXPECT_EQ(m_tree.Kind(m_tree.RootItem()), CacheItemKind::LoadError);
    EXPECT_EQ(m_progress.Texts().back(), "Can't alloc memory for site array.");
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(CacheLoadTest, SiteArrayThatCannotGrow) {
    LoadOptions options;
    // Allows the first array of 25 but not the step to 50, which is due when the 25th site has
    // been entered. Unlike a missing array, this keeps what was read and puts up a box besides the
    // status.
    options.siteCapacityLimit = 49;
    std::string index;
    // The leading zero makes the sorted order equal to the order of the numbers, s02 before s10,
    // so the expected tree can be written by counting.
    for (int i = 0; i < 30; ++i)
        index += "http://s" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".example/a x\r\n";
    EXPECT_EQ(Load(index, options), LoadResult::SiteArrayFull);
    // The 25th site is in the tree, its document is not; nothing after it is read.
    std::string expected = "Cache Root\n";
    for (int i = 0; i < 25; ++i) {
        std::string host = "s" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".example";
        expected += "  " + host + "\n";
        if (i < 24)
            expected += "    http://" + host + "/a\n";
    }
    EXPECT_EQ(cache::FormatCacheTree(m_tree), expected);
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>{"Can't alloc memory for site array."});
    ASSERT_FALSE(m_progress.statuses.empty());
    EXPECT_EQ(m_progress.statuses.back().text, "Can't alloc memory for site array.");
    EXPECT_FALSE(m_progress.statuses.back().repaint);
}

TEST_F(CacheLoadTest, AnySplitOfTheInputGivesTheSameTree) {
    // Mixes both line ends, an empty line and a last line without an end, so that some cut falls
    // between a CR and its LF, inside "//" or within a host.
    const std::string index = "http://a.example/1 x\r\nzeta\nhttp://b.example x\r\n\r\nhttp://a.example/2\r\nlast";
    const std::string expected = Loaded(index);
    for (std::size_t split = 0; split <= index.size(); ++split) {
        // The second cut starts at the first, so empty pieces occur as well and must change
        // nothing. Steps of 3 keep the number of loads down.
        for (std::size_t second = split; second <= index.size(); second += 3) {
            CacheTree tree;
            CacheIndexLoader loader(tree, m_progress, m_stop);
            ASSERT_TRUE(loader.Start());
            loader.Feed(std::string_view(index).substr(0, split));
            loader.Feed(std::string_view(index).substr(split, second - split));
            loader.Feed(std::string_view(index).substr(second));
            EXPECT_EQ(loader.Finish(), LoadResult::Loaded);
            EXPECT_EQ(cache::FormatCacheTree(tree), expected) << split << "/" << second;
        }
    }
}

// A piece of many lines is cut on two threads; the tree, its item ids, the site array and the
// messages must come out as when the same lines are fed one by one, also when the load ends
// part-way through the piece.
TEST_F(CacheLoadTest, LargePieceGivesWhatLineByLineGives) {
    // Raises the stop flag at a given progress step instead of after some time, so two loads of
    // the same lines stop at the same line however fast they run.
    class StopAfter : public RecordingProgress {
    public:
        StopAfter(std::atomic<bool>& flag, int stepsBeforeStop) : m_stopFlag(flag), m_left(stepsBeforeStop) {}
        void Step() override {
            RecordingProgress::Step();
            // Starting from -1 the count moves away from zero, which serves as "do not stop".
            if (--m_left == 0)
                m_stopFlag = true;
        }

    private:
        std::atomic<bool>& m_stopFlag;
        int m_left;
    };
    // About 600 KiB: sites of a few documents and sites with many, damaged lines, lines without
    // "//" or without a path, pictures, a CR-less line, and an unfinished last line.
    std::string index;
    for (int i = 0; i < 12000; ++i) {
        // Forty lines in a row share a site in the first 600 of each 700 lines: i = 1000 gives
        // site25. The remaining 100 jump about, as i = 650 gives site68, whose own run starts at
        // 2720, so old sites are met again far from their first line.
        const std::string host = "www.site" + std::to_string(i % 700 < 600 ? i / 40 : i % 97) + ".example";
        index += "http://" + host + "/dir" + std::to_string(i % 7) + "/page" + std::to_string(i) +
                 (i % 5 == 0 ? ".jpg" : ".html") + " 0a1b2c3d\\9a2ac3ba.tyr\r\n";
        if (i % 1000 == 17)
            index += "http://" + host + "/bad\tline x\r\n \x01rest\r\n\r\nnote-" + std::to_string(i) + "\n";
        if (i % 1500 == 3)
            index += "http://" + host + " x\r\n";
    }
    // Has no line end, so it can be taken in only at Finish.
    index += "http://last.example/unfinished";
    // A precondition of the test: with a smaller index the whole piece would be cut on one thread
    // and the comparison would prove nothing about two.
    ASSERT_TRUE(OnTwoThreads(SharedWork::CutIndex, index.size()));

    // Returns everything a load leaves as one text: result, site count and capacity, the items by
    // id, the printed tree and the statuses. The list by id is there because two trees can print
    // alike and still have numbered their items differently.
    const auto load = [&](bool whole, std::size_t siteLimit, int stopAfter) {
        std::atomic<bool> stop{false};
        StopAfter progress(stop, stopAfter);
        LoadOptions options;
        options.siteCapacityLimit = siteLimit;
        CacheTree tree;
        CacheIndexLoader loader(tree, progress, stop, options);
        EXPECT_TRUE(loader.Start());
        if (whole) {
            loader.Feed(index);
        } else {
            // A hundred bytes hold a line or two, so the pieces also cut through lines. The last
            // substr is shortened to what is left.
            for (std::size_t at = 0; at < index.size(); at += 100)
                loader.Feed(std::string_view(index).substr(at, 100));
        }
        std::string out = std::to_string(static_cast<int>(loader.Finish())) + " sites " +
                          std::to_string(loader.SiteCount()) + "/" + std::to_string(loader.Capacity()) + "\n";
        for (CacheTree::ItemId id = 0; id < tree.ItemCount(); ++id)
            out += std::to_string(static_cast<int>(tree.Kind(id))) + " " + tree.Text(id) + "\n";
        out += cache::FormatCacheTree(tree);
        for (const std::string& text : progress.Texts())
            out += text + "\n";
        return out;
    };
    const struct {
        const char* name;
        // With 200 the array still grows from 25 through 50 and 100 to 200. The next doubling, to
        // 400, is refused when the 200th site has been entered.
        std::size_t siteLimit;
        int stopAfter; // progress steps before the stop request (the load makes three of its own)
    } cases[] = {
        {"the whole index", std::numeric_limits<std::size_t>::max(), -1},
        {"the site array fills late in the piece", 200, -1},
        {"a stop request early in the piece", std::numeric_limits<std::size_t>::max(), 100},
        {"a stop request late in the piece", std::numeric_limits<std::size_t>::max(), 11000},
    };
    // The blocks as they are, and many small ones (the two threads meet among a hundred blocks).
    const std::size_t blockBytes = CutIndexBlockBytes();
    for (std::size_t blocks : {blockBytes, std::size_t{4096}}) {
        SetCutIndexBlockBytes(blocks);
        for (const auto& c : cases) {
            // The load in small pieces is the reference, made anew for both block sizes.
            const std::string byLine = load(false, c.siteLimit, c.stopAfter);
            EXPECT_EQ(load(true, c.siteLimit, c.stopAfter), byLine) << c.name << ", blocks of " << blocks;
        }
    }
    SetCutIndexBlockBytes(blockBytes);
    // Of the four cases one runs out of site space, and it does so in both ways of feeding and
    // with both block sizes: 2 x 2 boxes. A box shown twice in one load, or lost, would change the
    // count.
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>(4, "Can't alloc memory for site array."));
}

} // namespace
