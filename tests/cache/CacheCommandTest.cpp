// `norvo cache` as scripts use it: the program's exact output and exit status.

#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/stat.h>

using cache_fixture::ReadFile;

namespace {

using Outcome = testing_support::RunResult;
const auto Quote = testing_support::ShellQuote;

class CacheCommandTest : public ::testing::Test {
protected:
    Outcome Norvo(const std::vector<std::string>& args) {
        const char* bin = std::getenv("NORVO_BIN");
        EXPECT_NE(bin, nullptr);
        std::string command = Quote(std::string(bin ? bin : ".") + "/norvo");
        for (const auto& a : args)
            command += " " + Quote(a);
        command += " </dev/null";
        return testing_support::RunShell(command, m_out);
    }

    std::string Root() const { return m_store.Path().string() + "/"; }

    testing_support::TempDir m_store;
    testing_support::TempDir m_out;
};

TEST_F(CacheCommandTest, Hash) {
    const struct {
        const char* text;
        const char* out;
    } cases[] = {{"123456789", "74527081\n"}, {"abcd", "61626364\n"}, {"/index.html", "9A2AC3BA\n"}};
    for (const auto& c : cases) {
        Outcome r = Norvo({"cache", "hash", c.text});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
    }
    Outcome shortText = Norvo({"cache", "hash", "abc"});
    EXPECT_EQ(shortText.status, 2);
    EXPECT_EQ(shortText.out, "");
    EXPECT_NE(shortText.err.find("at least 4 characters"), std::string::npos);
}

TEST_F(CacheCommandTest, File) {
    EXPECT_EQ(Norvo({"cache", "file", "/c/", "http://hostname:80/index.html"}).out, "/c/22956653/9A2AC3BA.TYR HTTP\n");
    EXPECT_EQ(Norvo({"cache", "file", "/c", "ftp://ftp.example:21/pub"}).out, "/c/C7BE191D/2F707562.FTP FTP\n");
    // A file the store holds in another letter case is found.
    cache_fixture::WriteFile(m_store.Path() / "22956653/9a2ac3ba.tyr", "hostname/index.html\r\n");
    Outcome r = Norvo({"cache", "file", Root(), "http://hostname/index.html"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, Root() + "22956653/9a2ac3ba.tyr HTTP\n");
}

TEST_F(CacheCommandTest, RefreshWritesTheIndex) {
    cache_fixture::MakeStore(m_store.Path());
    Outcome r = Norvo({"cache", "refresh", Root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    // No progress line when stderr is no terminal: only the message about the unreadable file.
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot open file " + Root() + std::string(cache_fixture::kUnreadable) +
                         " from the cache.\n");
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), cache_fixture::kIndex);
}

// A document the user may not read is named and left out, the rest indexed: run as an ordinary
// user, since root reads any file whatever its mode.
TEST_F(CacheCommandTest, ADocumentTheUserCannotReadIsNamedAndLeftOut) {
    const testing_support::OrdinaryUser user = testing_support::PrepareOrdinaryUser(m_out, {"norvo"});
    if (!user.skip.empty())
        GTEST_SKIP() << user.skip;
    cache_fixture::MakeStore(m_store.Path());
    const std::filesystem::path closed = m_store.Path() / "0A1B2C3D/9A2AC3BA.TYR";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(m_store.Path()))
        ASSERT_EQ(lchown(entry.path().c_str(), user.id, user.id), 0) << entry.path();
    ASSERT_EQ(chown(m_store.Path().c_str(), user.id, user.id), 0);
    ASSERT_EQ(chmod(closed.c_str(), 0), 0);

    const Outcome r = testing_support::RunShell(
        user.prefix + Quote(user.bin + "/norvo") + " cache refresh " + Quote(Root()) + " </dev/null", m_out);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot open file " + Root() + "0A1B2C3D/9A2AC3BA.TYR from the cache.\n"
                     "Norvo Gateway Server: Cannot open file " + Root() + std::string(cache_fixture::kUnreadable) +
                     " from the cache.\n");
    std::string expected(cache_fixture::kIndex);
    const std::string line = "http://hostname:80/index.html 0A1B2C3D\\9a2ac3ba.tyr\r\n";
    ASSERT_NE(expected.find(line), std::string::npos);
    expected.erase(expected.find(line), line.size());
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), expected);
}

TEST_F(CacheCommandTest, ListPrintsTheTree) {
    cache_fixture::MakeStore(m_store.Path());
    ASSERT_EQ(Norvo({"cache", "refresh", Root()}).status, 0);
    Outcome r = Norvo({"cache", "list", Root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cache_fixture::kTree);
    EXPECT_EQ(r.err, "");
}

TEST_F(CacheCommandTest, ListWithoutIndexRefreshesFirst) {
    cache_fixture::MakeStore(m_store.Path());
    Outcome r = Norvo({"cache", "list", Root()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, cache_fixture::kTree);
    EXPECT_EQ(r.err.rfind("Norvo Gateway Server: Proceed with cache refresh?\n\nIt could be a lengthy process...\n", 0),
              0u)
        << r.err;
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), cache_fixture::kIndex);
}

TEST_F(CacheCommandTest, ListShowsTheNotesOfAStoppedRefresh) {
    cache_fixture::WriteFile(m_store.Path() / "!Proxy.fat", "http://hostname/a 0A1B2C3D\\0000612f.tyr\r\n"
                                                            "Refersh.operation.did.not.complete. \r\n"
                                                            "Partial.Cache.displayed. \r\n");
    Outcome r = Norvo({"cache", "list", m_store.Path().string()});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Cache Root\n  hostname\n    http://hostname/a\nPartial.Cache.displayed.\n"
                     "Refersh.operation.did.not.complete.\n");
}

// Index lines are the file's text: a control character cannot move the cursor or make a line pass
// for an item of the tree.
TEST_F(CacheCommandTest, ListEscapesControlCharacters) {
    cache_fixture::WriteFile(m_store.Path() / "!Proxy.fat", "http://host/\x1b[2Ja 0A1B2C3D\\0000612f.tyr\r\n"
                                                            "\t\tfake\x1b]0;title\x07 x\r\n");
    Outcome r = Norvo({"cache", "list", Root()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\\x09\\x09fake\\x1b]0;title\\x07\nCache Root\n  host\n    http://host/\\x1b[2Ja\n");
}

// An index that is a link is replaced, never written through: a refresh run by root over a
// folder others may write writes nowhere else.
TEST_F(CacheCommandTest, RefreshReplacesALinkedIndex) {
    cache_fixture::MakeStore(m_store.Path());
    testing_support::TempDir elsewhere;
    cache_fixture::WriteFile(elsewhere.Path() / "index", "old\r\n");
    std::filesystem::create_symlink(elsewhere.Path() / "index", m_store.Path() / "!Proxy.fat");
    Outcome r = Norvo({"cache", "refresh", Root()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(std::filesystem::is_symlink(m_store.Path() / "!Proxy.fat"));
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), cache_fixture::kIndex);
    EXPECT_EQ(ReadFile(elsewhere.Path() / "index"), "old\r\n");
}

// Names with line breaks never reach the index, and links are not followed.
TEST_F(CacheCommandTest, RefreshSkipsControlCharactersAndLinks) {
    cache_fixture::WriteFile(m_store.Path() / "new\nline/x\ny.TYR", "bogus.example/a\r\n");
    cache_fixture::WriteFile(m_store.Path() / "AAAAAAAA/00000001.TYR", "a.example/a\r\n");
    std::filesystem::create_symlink("/etc/passwd", m_store.Path() / "AAAAAAAA/66666666.TYR");
    Outcome r = Norvo({"cache", "refresh", Root()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), "http://a.example/a AAAAAAAA\\00000001.tyr\r\n");
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot open file " + Root() + "AAAAAAAA/66666666.TYR from the cache.\n");
    Outcome list = Norvo({"cache", "list", Root()});
    EXPECT_EQ(list.out, "Cache Root\n  a.example\n    http://a.example/a\n");
}

// Damaged lines of an index: never a blank line or raw bytes.
TEST_F(CacheCommandTest, ListShowsDamagedLinesEscaped) {
    const char index[] = "http://a.example/1 x\r\n\r\n\0\0\xff\xfe x\r\n";
    cache_fixture::WriteFile(m_store.Path() / "!Proxy.fat", std::string_view(index, sizeof index - 1));
    Outcome r = Norvo({"cache", "list", Root()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "\\x00\\x00\\xff\\xfe\\x20x\n\\x0d\\x0a\nCache Root\n  a.example\n    http://a.example/1\n");
}

// A folder that is not there is said to be missing; nothing is asked.
TEST_F(CacheCommandTest, ListOfAFolderThatIsNotThere) {
    const std::string missing = Root() + "missing/";
    Outcome r = Norvo({"cache", "list", missing});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "norvo: the cache folder " + missing + " does not exist\n");
    EXPECT_FALSE(std::filesystem::exists(missing));

    cache_fixture::WriteFile(m_store.Path() / "file", "x");
    Outcome file = Norvo({"cache", "list", Root() + "file"});
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.out, "");
    EXPECT_EQ(file.err, "norvo: " + Root() + "file is not a folder\n");

    // A folder that is there, written with the other separator, is listed.
    cache_fixture::WriteFile(m_store.Path() / "!Proxy.fat", "");
    Outcome there = Norvo({"cache", "list", m_store.Path().string() + "\\"});
    EXPECT_EQ(there.status, 0) << there.err;
    EXPECT_EQ(there.out, "Cache Root\n");
}

TEST_F(CacheCommandTest, Failures) {
    Outcome noRoot = Norvo({"cache", "list", ""});
    EXPECT_EQ(noRoot.status, 1);
    EXPECT_EQ(noRoot.out, "Can't read cache... Please check the cache path.\n");
    EXPECT_EQ(noRoot.err, "norvo: Can't read cache... Please check the cache path.\n");

    const std::string missing = Root() + "missing/";
    Outcome noDir = Norvo({"cache", "refresh", missing});
    EXPECT_EQ(noDir.status, 1);
    EXPECT_EQ(noDir.err, "Norvo Gateway Server: Cannot (re)create cache file \"" + missing + "!Proxy.fat\".\n");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"cache"},
                                                 {"cache", "hash"},
                                                 {"cache", "file", "/c"},
                                                 {"cache", "refresh"},
                                                 {"cache", "list", "a", "b"},
                                                 {"cache", "tidy", "/c"}}) {
        Outcome r = Norvo(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage: norvo [--registry PATH] cache hash TEXT"), std::string::npos) << r.err;
    }
}

} // namespace
