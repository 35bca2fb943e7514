// Find in the site tree: every document whose whole address contains the text, letter case aside,
// with the sites and root that lead to it; and the same answer as a plain search of every whole
// address, on one thread and on two.

#include "cache/CacheFind.h"
#include "cache/CacheIndexLoader.h"
#include "cache/CacheSecondThread.h"
#include "cache/CacheTree.h"
#include "platform/Text.h"
#include "tests/cache/LoadedTree.h"
#include "tests/common/TestSupport.h"

#include <atomic>
#include <string>
#include <vector>

using namespace cache;

namespace {

class CacheFindTest : public cache_test::LoadedTreeTest {};

TEST(CacheFind, KeepsSitesAndRootOfTheDocumentsFound) {
    CacheTree tree;
    auto root = tree.AddItem("Cache Root", CacheItemKind::Root, CacheTree::kNoItem);
    tree.SetRootItem(root);
    auto a = tree.AddItem("a.example", CacheItemKind::Site, root);
    auto b = tree.AddItem("b.example", CacheItemKind::Site, root);
    auto a1 = tree.AddItem("http://a.example/one.gif", CacheItemKind::Picture, a);
    tree.AddItem("http://a.example/two", CacheItemKind::Document, a);
    tree.AddItem("http://b.example/three", CacheItemKind::Document, b);
    auto note = tree.AddItem("ONE.note", CacheItemKind::Document, CacheTree::kNoItem);
    tree.SortItems();

    CacheFindResult found = FindInCache(tree, "One");
    EXPECT_EQ(found.matches, 2u);
    EXPECT_EQ(found.topLevel, (std::vector{root, note}));
    EXPECT_EQ(found.children[root], std::vector{a});
    EXPECT_EQ(found.children[a], std::vector{a1});
    EXPECT_EQ(FindInCache(tree, "example").matches, 3u) << "site names are not documents";
    EXPECT_TRUE(FindInCache(tree, "nowhere").topLevel.empty());
}

TEST_F(CacheFindTest, FindSeesTheWholeAddress) {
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

TEST_F(CacheFindTest, FindIsAPlainSearchOfTheWholeAddresses) {
    Load(VariedIndex(3'000));
    m_tree.RemoveItem(Document("http://www.Site3.example/Section3/page3.html"));
    const PlainFind plain(m_tree);
    for (std::string_view needle :
         {"page3.", "SECTION7/", "e/sec", "example:8080/section1", "e:80", "https://www.site1", "http://www",
          "://", "p", "ftp:", ".html/section", "L/SEcTION0/PAGE0.HTMLHTTP", "yyyy/needle", "yy", "site2.examplez",
          "a\x01", "\\x01", "someone@", "", "nowhere-at-all"})
        plain.ExpectTheSame(needle);
}

TEST_F(CacheFindTest, FindOnTwoThreadsIsThePlainSearchToo) {
    Load(VariedIndex(30'000)); // several runs of stored texts and many lists for each thread
    const ScopedTwoThreadsAbove twoThreads(SharedWork::FindScan, 1'000);
    const PlainFind plain(m_tree);
    for (std::string_view needle : {"page29999.", "SECTION7/", "e/sec", ".html/section", "yyyy/needle"})
        plain.ExpectTheSame(needle);
}

} // namespace
