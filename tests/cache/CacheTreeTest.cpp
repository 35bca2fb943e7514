// The site tree's storage: a document below its site keeps only what follows its host, yet its
// text, its place in the sorted lists, find and the printed tree are those of the whole address.

#include "cache/CacheFind.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheTree.h"
#include "platform/Text.h"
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

class CacheTreeTest : public ::testing::Test {
protected:
    void Load(std::string_view index) {
        CacheIndexLoader loader(m_tree, m_progress, m_stop);
        ASSERT_TRUE(loader.Start());
        loader.Feed(index);
        ASSERT_EQ(loader.Finish(), LoadResult::Loaded);
    }

    /// The document whose whole text is `text`.
    CacheTree::ItemId Document(std::string_view text) const {
        for (CacheTree::ItemId id = 0; id < m_tree.ItemCount(); ++id) {
            if (m_tree.Kind(id) >= CacheItemKind::Document && m_tree.Text(id) == text)
                return id;
        }
        ADD_FAILURE() << "no document " << text;
        return CacheTree::kNoItem;
    }

    CacheTree m_tree;
    CacheProgress m_progress;
    std::atomic<bool> m_stop{false};
};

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
    EXPECT_EQ(m_tree.Format(), "Cache Root\n"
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
    EXPECT_EQ(m_tree.Format(), expected);
    EXPECT_EQ(FindInCache(m_tree, "S1599://H/").matches, 1u);
    EXPECT_EQ(m_tree.Row(Document("s1599://h/x")), 599u);
    EXPECT_EQ(m_tree.Row(Document("s1000://h/x")), 0u);
}

TEST_F(CacheTreeTest, FindSeesTheWholeAddress) {
    Load("http://pic.example.com/img/photo.jpg a\r\n"
         "http://pic.example.com/IMG/other.gif b\r\n"
         "ftp://pic.example.com/img c\r\n"
         "http://other.example/img d\r\n");
    const struct {
        std::string_view needle;
        std::size_t matches;
    } cases[] = {
        {"photo", 1},         // in the rest
        {"PIC.EXAMPLE", 3},   // in the host: every document of the site
        {"p://pic", 3},       // across scheme and host
        {"http://PIC", 2},
        {"ftp://", 1},        // the scheme alone
        {"com/img", 3},       // across host and rest
        {"e.com/img/p", 1},
        {"http://pic.example.com/img/photo.jpg", 1}, // the whole address
        {"http://pic.example.com/img/photo.jpgx", 0},
        {"example/img", 1},
        {"://", 4},
        {"", 4},
        {"nowhere", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindInCache(m_tree, c.needle).matches, c.matches) << c.needle;
}

TEST(FindFoldedTest, FindsTheFirstPlaceFromWhereItIsAsked) {
    // Every place in texts either side of the sixteen-byte steps of the scan.
    for (std::size_t length = 3; length <= 40; ++length) {
        for (std::size_t at = 0; at + 3 <= length; ++at) {
            std::string text(length, 'x');
            text.replace(at, 3, "AbC");
            EXPECT_EQ(FindFolded(text, "abc", 0), at) << length;
            EXPECT_EQ(FindFolded(text, "abc", at), at) << length;
            EXPECT_EQ(FindFolded(text, "abc", at + 1), std::string_view::npos) << length;
            EXPECT_EQ(FindFolded(text, "c", 0), at + 2) << length;
            EXPECT_EQ(FindFolded(text, "abd", 0), std::string_view::npos) << length;
        }
    }
    constexpr std::size_t npos = std::string_view::npos;
    const struct {
        std::string_view text, needle;
        std::size_t from, found;
    } cases[] = {
        {"0123456789abcdef0123456789ABCDEF-abca", "abca", 0, 33}, // first byte = last byte
        {"zz A@C zz", "a`c", 0, npos},   // '@' and '`' differ in 0x20 alone, yet are no letters
        {"zz [x] zz", "{x}", 0, npos},
        {"\xC1\xC1\xC1", "\xE1", 0, npos}, // not ASCII letters: no case
        {"\xE1", "\xE1", 0, 0},
        {"ab", "abc", 0, npos},
        {"abc", "", 2, 2},
        {"abc", "", 4, npos},
        {"abc", "c", 3, npos},
        {std::string_view("a\0B\0C", 5), std::string_view("b\0c", 3), 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFolded(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle;
}

// Find against the plain reading of "the whole address contains the text": every document
// reached through the lists, and the kept tree built from those.
class PlainFind {
public:
    explicit PlainFind(const CacheTree& tree) : m_tree(tree) {
        for (CacheTree::ItemId item = 0; item < tree.ItemCount(); ++item) {
            const bool document = tree.Kind(item) == CacheItemKind::Document || tree.Kind(item) == CacheItemKind::Picture;
            m_folded.push_back(document ? platform::ToLowerAscii(tree.Text(item)) : std::string());
        }
    }

    void ExpectTheSame(std::string_view needle) const {
        const std::string folded = platform::ToLowerAscii(needle);
        CacheFindResult plain;
        auto keep = [&](auto& self, CacheTree::ItemId item) -> bool {
            const CacheItemKind kind = m_tree.Kind(item);
            if ((kind == CacheItemKind::Document || kind == CacheItemKind::Picture) &&
                m_folded[item].find(folded) != std::string::npos) {
                ++plain.matches;
                return true;
            }
            std::vector<CacheTree::ItemId> kept;
            for (CacheTree::ItemId child : m_tree.Children(item)) {
                if (self(self, child)) {
                    if (plain.children.count(child) != 0)
                        plain.rows[child] = static_cast<std::uint32_t>(kept.size());
                    kept.push_back(child);
                }
            }
            if (kept.empty())
                return false;
            plain.children[item] = std::move(kept);
            return true;
        };
        for (CacheTree::ItemId item : m_tree.TopLevel()) {
            if (keep(keep, item)) {
                if (plain.children.count(item) != 0)
                    plain.rows[item] = static_cast<std::uint32_t>(plain.topLevel.size());
                plain.topLevel.push_back(item);
            }
        }
        const CacheFindResult found = FindInCache(m_tree, needle);
        EXPECT_EQ(found.matches, plain.matches) << needle;
        EXPECT_EQ(found.topLevel, plain.topLevel) << needle;
        EXPECT_EQ(found.children, plain.children) << needle;
        EXPECT_EQ(found.rows, plain.rows) << needle;
    }

private:
    const CacheTree& m_tree;
    std::vector<std::string> m_folded; // each document's whole text in lower case
};

// An index of every shape find meets: sites under several schemes and letter cases, ports,
// top-level lines, a damaged line, addresses too long to be stored with the others, and
// `documents` documents in all (enough to fill several pieces of the tree's text storage).
std::string VariedIndex(int documents) {
    std::string index = "mailto:someone@site1.example a\r\nhttp://bad.example/a\x01" "b c\r\n";
    index += "http://long.example/" + std::string(70'000, 'y') + "/Needle.html d\r\n";
    index += "http://site2.example" + std::string(70'000, 'z') + "/x e\r\n"; // a long site name
    const char* const schemes[] = {"http://", "https://", "HTTP://", "ftp://"};
    for (int d = 0; d < documents; ++d) {
        const int site = d % 97;
        index += schemes[(d / 97) % 4];
        index += "www.Site" + std::to_string(site) + ".example" + (site % 5 == 0 ? ":8080" : "");
        index += "/Section" + std::to_string(d % 13) + "/page" + std::to_string(d) + (d % 7 == 0 ? ".jpg" : ".html");
        index += " f\r\n";
    }
    return index;
}

TEST_F(CacheTreeTest, FindIsAPlainSearchOfTheWholeAddresses) {
    Load(VariedIndex(3'000));
    m_tree.RemoveItem(Document("http://www.Site3.example/Section3/page3.html"));
    const PlainFind plain(m_tree);
    for (std::string_view needle :
         {"page3.", "SECTION7/", "e/sec", "example:8080/section1", "e:80", "https://www.site1", "http://www",
          "://", "p", "ftp:", ".html/section", "L/SEcTION0/PAGE0.HTMLHTTP", "yyyy/needle", "yy", "site2.examplez",
          "a\x01", "\\x01", "someone@", "", "nowhere-at-all"})
        plain.ExpectTheSame(needle);
}

TEST_F(CacheTreeTest, FindOfALargeTreeOnTwoThreadsIsThePlainSearchToo) {
    Load(VariedIndex(210'000)); // above the size whose scan is shared between two threads
    const PlainFind plain(m_tree);
    for (std::string_view needle : {"page209999.", "SECTION7/", "e/sec", ".html/section", "yyyy/needle"})
        plain.ExpectTheSame(needle);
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
    EXPECT_EQ(m_tree.Format(), "Cache Root\n"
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
    m_tree.Write(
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
    m_tree.Write([&](std::string_view piece) { whole += piece; }, nullptr, 1 << 20);
    EXPECT_EQ(whole, m_tree.Format());
}

} // namespace
