// The site tree's storage: a document below its site keeps only what follows its host, yet its
// text, its place in the sorted lists, find and the printed tree are those of the whole address.

#include "cache/CacheFind.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheSecondThread.h"
#include "cache/CacheTree.h"
#include "cache/CacheTreePrinter.h"
#include "tests/cache/LoadedTree.h"
#include "tests/common/TestSupport.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <span>
#include <string>

using namespace cache;

namespace {

std::string Bracketed(std::string_view text) {
    return "<" + std::string(text) + ">";
}

class CacheTreeTest : public cache_test::LoadedTreeTest {};

// Room lent for another thread to touch is not written by the tree until it is returned, and
// is then used like any other room: every text stays whole, whatever was written into it.
TEST(CacheTreeRoomTest, LentRoomIsUsedOnlyOnceReturned) {
    CacheTree tree;
    const CacheTree::ItemId site = tree.AddItem("s.example", CacheItemKind::Site, CacheTree::kNoItem);
    std::vector<std::string> texts;
    const auto add = [&](int count) {
        for (int i = 0; i < count; ++i) {
            texts.push_back("http://s.example/" + std::to_string(texts.size()) + std::string(60, 'x'));
            tree.AddItem(texts.back(), CacheItemKind::Document, site);
        }
    };
    EXPECT_TRUE(tree.LendRoom().empty()) << "a small tree makes no room ahead";
    add(40'000); // past 2 MiB of texts: the arena's pieces have their largest size
    const std::span<char> room = tree.LendRoom();
    ASSERT_FALSE(room.empty());
    EXPECT_TRUE(tree.LendRoom().empty()) << "one piece of room at a time";
    std::memset(room.data(), '#', room.size());
    add(20'000); // more than the room holds, while it is lent
    EXPECT_EQ(std::count(room.begin(), room.end(), '#'), static_cast<std::ptrdiff_t>(room.size()));
    tree.ReturnRoom();
    add(20'000);
    ASSERT_EQ(tree.ItemCount(), texts.size() + 1);
    for (std::size_t i = 0; i < texts.size(); ++i)
        ASSERT_EQ(tree.Text(static_cast<CacheTree::ItemId>(i + 1)), texts[i]) << i;
    EXPECT_NE(std::count(room.begin(), room.end(), '#'), static_cast<std::ptrdiff_t>(room.size()))
        << "the returned room took texts";
}

// The lists sorted on two threads come out as sorted on one.
TEST(CacheTreeSortTest, TwoThreadsSortAsOne) {
    std::string index;
    for (int i = 0; i < 5'000; ++i)
        index += "http://S" + std::to_string(i % 61) + ".example/P" + std::to_string((i * 7919) % 5'000) + " x\r\n" +
                 (i % 17 == 0 ? "Note" + std::to_string(i % 5) + "\n" : "");
    const auto sorted = [&index](std::size_t twoThreadsAbove) {
        const ScopedTwoThreadsAbove setting(SharedWork::SortLists, twoThreadsAbove);
        CacheTree tree;
        std::atomic<bool> stop{false};
        CacheProgress progress;
        CacheIndexLoader loader(tree, progress, stop);
        EXPECT_TRUE(loader.Start());
        loader.Feed(index);
        loader.Finish();
        return FormatCacheTree(tree);
    };
    EXPECT_EQ(sorted(100), sorted(kSortListsOnTwoThreadsAbove));
}

TEST_F(CacheTreeTest, DocumentsKeepTheirWholeTextsWhateverIsShared) {
    const std::string longPath(70000, 'p'); // longer than a text kept beside the others
    Load("http://pic.example.com/img/photo.jpg a\r\n"
         "ftp://pic.example.com/pub b\r\n"            // another scheme below the same site
         "http://pic.example.com.evil/x c\r\n"        // a host that only begins like the site's
         "news://pic.example.com/ d\r\n"
         "http://pic.example.com e\r\n"               // no path: a site of its own
         "http://pic.example.com/" + longPath + " f\r\n"
         "mailto:x@pic.example.com/y g\r\n"           // no "//": a top-level item
         "http://pic.example.com/\x01x h\r\n");        // damaged: shown escaped
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n"
                               "  pic.example.com\n"
                               "    ftp://pic.example.com/pub\n"
                               "    http://pic.example.com/\\x01x\n"
                               "    http://pic.example.com/img/photo.jpg\n"
                               "    http://pic.example.com/" + longPath + "\n"
                               "    news://pic.example.com/\n"
                               "  pic.example.com\n"
                               "    http://pic.example.com\n"
                               "  pic.example.com.evil\n"
                               "    http://pic.example.com.evil/x\n"
                               "mailto:x@pic.example.com/y\n");
    const CacheTree::TextParts parts = m_tree.Parts(Document("http://pic.example.com/img/photo.jpg"));
    EXPECT_EQ(parts.scheme, "http://");
    EXPECT_EQ(parts.host, "pic.example.com");
    EXPECT_EQ(parts.rest, "/img/photo.jpg");
    EXPECT_EQ(m_tree.Parts(Document("ftp://pic.example.com/pub")).scheme, "ftp://");
    EXPECT_EQ(m_tree.Text(Document("http://pic.example.com/" + longPath)).size(), 23 + longPath.size());
}

TEST_F(CacheTreeTest, ManySchemesBelowOneSite) {
    // More schemes than the tree holds once: the rest keep their whole texts.
    std::string index, expected = "Cache Root\n  h\n";
    std::vector<std::string> lines;
    for (int i = 0; i < 600; ++i)
        lines.push_back("s" + std::to_string(1000 + i) + "://h/x");
    for (const std::string& line : lines)
        index += line + " f\r\n";
    Load(index);
    for (const std::string& line : lines)
        expected += "    " + line + "\n";
    EXPECT_EQ(cache::FormatCacheTree(m_tree), expected);
    EXPECT_EQ(FindInCache(m_tree, "S1599://H/").matches, 1u);
    EXPECT_EQ(m_tree.Row(Document("s1599://h/x")), 599u);
    EXPECT_EQ(m_tree.Row(Document("s1000://h/x")), 0u);
}

TEST_F(CacheTreeTest, RowsAreThePlacesInTheSortedLists) {
    Load("http://b.example/2 a\r\nhttp://a.example/1 a\r\nftp://b.example/1 a\r\nhttp://b.example/1 a\r\n"
         "http://B.example/1 a\r\nhttp://b.example/1 a\r\n");
    const CacheTree::ItemId root = m_tree.RootItem();
    for (CacheTree::ItemId parent : {CacheTree::kNoItem, root}) {
        auto list = m_tree.ChildrenOf(parent);
        for (std::uint32_t row = 0; row < list.size(); ++row) {
            EXPECT_EQ(m_tree.Row(list[row]), row);
            auto children = m_tree.Children(list[row]);
            for (std::uint32_t r = 0; r < children.size(); ++r)
                EXPECT_EQ(m_tree.Row(children[r]), r) << m_tree.Text(children[r]);
        }
    }
    EXPECT_EQ(cache::FormatCacheTree(m_tree), "Cache Root\n"
                               "  a.example\n"
                               "    http://a.example/1\n"
                               "  b.example\n"
                               "    ftp://b.example/1\n"
                               "    http://b.example/1\n"
                               "    http://b.example/1\n"
                               "    http://b.example/2\n"
                               "  B.example\n"
                               "    http://B.example/1\n");
    // Equal texts: the one read first comes first.
    const auto site = m_tree.Children(root)[1];
    EXPECT_LT(m_tree.Children(site)[1], m_tree.Children(site)[2]);
}

TEST_F(CacheTreeTest, WriteGivesTheFormattedTreeInPieces) {
    Load("http://a.example/plain x\r\nhttp://a.example/caf\xE9 x\r\nhttp://b\xE9.example/x x\r\nnote. \r\n");
    std::string written;
    int pieces = 0;
    cache::WriteCacheTree(m_tree,
        [&](std::string_view piece) {
            written += piece;
            ++pieces;
        },
        Bracketed, 16);
    // Only texts that are not plain printable ASCII are handed to the function.
    EXPECT_EQ(written, "Cache Root\n"
                       "  a.example\n"
                       "    <http://a.example/caf\xE9>\n"
                       "    http://a.example/plain\n"
                       "  <b\xE9.example>\n"
                       "    <http://b\xE9.example/x>\n"
                       "note.\n");
    EXPECT_GT(pieces, 3);
    std::string whole;
    cache::WriteCacheTree(m_tree, [&](std::string_view piece) { whole += piece; }, nullptr, 1 << 20);
    EXPECT_EQ(whole, cache::FormatCacheTree(m_tree));
}

} // namespace
