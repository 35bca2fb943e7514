// `norvo cache` as scripts use it: the program's exact output and exit status.

#include "tests/cache/CacheFixture.h"
#include "tests/common/TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
    // No progress line when stderr is no terminal: the message about the unreadable file, and
    // the closing summary, so that a script's log shows the refresh ran to its end.
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot open file " + Root() + std::string(cache_fixture::kUnreadable) +
                         " from the cache.\nRefresh End\n");
    EXPECT_EQ(ReadFile(m_store.Path() / "!Proxy.fat"), cache_fixture::kIndex);
}

// On a terminal the bar ends full and the summary gets a line of its own, whole however narrow
// the terminal is.
TEST_F(CacheCommandTest, RefreshOnANarrowTerminalEndsWithAFullBarAndTheWholeSummary) {
    cache_fixture::WriteFile(m_store.Path() / "AAAAAAAA/00000001.TYR", "a.example/a\r\n");
    cache_fixture::WriteFile(m_store.Path() / "AAAAAAAA/bad\nname.TYR", "b.example/b\r\n");
    const std::string program = std::string(std::getenv("NORVO_BIN") ? std::getenv("NORVO_BIN") : ".") + "/norvo";
    const std::string root = Root();

    winsize size{};
    size.ws_row = 24;
    size.ws_col = 40;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, &size);
    if (child < 0)
        GTEST_SKIP() << "no pseudo-terminal can be had here: " << std::strerror(errno);
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "cache", "refresh", root.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string shown;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof buffer);
        if (n > 0)
            shown.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0 || errno != EINTR)
            break; // EIO once the program has ended
    }
    close(terminal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << shown;

    const std::string summary = "Refresh End (1 entry skipped: a control character in the name or the first line)";
    const std::string ending = "\r[####################]\x1b[K\r\n" + summary + "\r\n";
    ASSERT_GE(shown.size(), ending.size()) << shown;
    EXPECT_EQ(shown.substr(shown.size() - ending.size()), ending) << shown;
    // Every line drawn while it ran fits the 40 columns.
    std::size_t begin = 0;
    while (begin < shown.size() - ending.size()) {
        std::size_t end = shown.find_first_of("\r\n", begin + 1);
        std::string line = shown.substr(begin, end - begin);
        if (const std::size_t erase = line.find("\x1b[K"); erase != std::string::npos)
            line.erase(erase);
        if (!line.empty() && line[0] == '\r')
            line.erase(0, 1);
        EXPECT_LT(line.size(), 40u) << line;
        begin = end;
    }
}

// A full disk is named as the cause; the old index stays whole and nothing is left beside it. A
// small file system of its own is mounted for the refresh, where the machine lets a test do so.
TEST_F(CacheCommandTest, RefreshOnAFullDiskNamesTheCause) {
    if (geteuid() != 0 || std::system("command -v unshare >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "a small file system can be mounted only by root with unshare (util-linux)";
    const std::filesystem::path disk = m_store.Path() / "disk";
    std::filesystem::create_directories(disk);
    const std::string d = Quote(disk.string());
    const std::string program = Quote(std::string(std::getenv("NORVO_BIN") ? std::getenv("NORVO_BIN") : ".") + "/norvo");
    const std::string result = m_out.File("result");
    // Inside its own mount namespace the file system is gone with the shell; what the test checks
    // is written outside it.
    const std::string script =
        "mount -t tmpfs -o size=256k tmpfs " + d + " || exit 77; "
        "mkdir " + d + "/AAAAAAAA && printf 'a.example/a\\r\\n' >" + d + "/AAAAAAAA/00000001.TYR && "
        "printf 'old\\r\\n' >" + d + "/!Proxy.fat && "
        "{ dd if=/dev/zero of=" + d + "/filler bs=4096 2>/dev/null; true; } && " +
        program + " cache refresh " + d + "/; echo $? >" + Quote(result + "-status") + "; "
        "cat " + d + "/!Proxy.fat >" + Quote(result + "-index") + "; "
        "ls -A " + d + " >" + Quote(result + "-names");
    Outcome r = testing_support::RunShell("unshare -m sh -c " + Quote(script) + " </dev/null", m_out);
    if (r.status == 77)
        GTEST_SKIP() << "this machine does not let a test mount a file system: " << r.err;
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadFile(result + "-status"), "1\n");
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot (re)create cache file \"" + disk.string() +
                         "/!Proxy.fat\". Cause: no space left on the device.\n");
    EXPECT_EQ(ReadFile(result + "-index"), "old\r\n");
    EXPECT_EQ(ReadFile(result + "-names"), "!Proxy.fat\nAAAAAAAA\nfiller\n");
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
                     " from the cache.\nRefresh End\n");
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

// A listing never writes: without an index to read it says how to make one and fails, whatever
// stands in the index's place; nothing is asked and the folder stays as it was.
TEST_F(CacheCommandTest, ListWithoutAnIndexSaysHowToMakeOne) {
    namespace fs = std::filesystem;
    testing_support::TempDir elsewhere;
    cache_fixture::WriteFile(elsewhere.Path() / "index", "http://a.example/a AAAAAAAA\\00000001.tyr\r\n");
    const struct {
        const char* name;
        std::function<void(const fs::path&)> place; // what stands where the index would be
    } cases[] = {
        {"none", [](const fs::path&) {}},
        {"a folder", [](const fs::path& index) { fs::create_directories(index); }},
        {"a link", [&](const fs::path& index) { fs::create_symlink(elsewhere.Path() / "index", index); }},
    };
    for (const auto& c : cases) {
        testing_support::TempDir store;
        // A blank in the folder's name: the command given to copy is quoted for a shell.
        const std::string root = store.File("my cache");
        cache_fixture::MakeStore(root);
        c.place(fs::path(root) / "!Proxy.fat");
        std::vector<std::string> before;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            before.push_back(entry.path().string());

        Outcome r = Norvo({"cache", "list", root + "/"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "norvo: no cache index in " + root + "/ (!Proxy.fat is missing or not a regular file); "
                         "make one with: norvo cache refresh '" + root + "/'\n")
            << c.name;
        std::vector<std::string> after;
        for (const auto& entry : fs::recursive_directory_iterator(root))
            after.push_back(entry.path().string());
        EXPECT_EQ(after, before) << c.name;
    }
    EXPECT_EQ(ReadFile(elsewhere.Path() / "index"), "http://a.example/a AAAAAAAA\\00000001.tyr\r\n");
}

// The naming rule takes whatever does not begin with "http://" for an FTP address: an address
// without a scheme the cache knows is refused rather than given a wrong file.
TEST_F(CacheCommandTest, FileRefusesAnAddressWithoutAKnownScheme) {
    for (const char* address : {"www.example.com/a", "", "HTTP://www.example.com/a", "gopher://x.example/a",
                                "ftp:/x.example/a", "http:/www.example.com/a"}) {
        Outcome r = Norvo({"cache", "file", "/c/", address});
        EXPECT_EQ(r.status, 1) << address;
        EXPECT_EQ(r.out, "") << address;
        EXPECT_EQ(r.err, std::string("norvo: cache file: the address '") + address +
                             "' has no scheme the cache knows: begin it with http:// or ftp:// (in lower case)\n")
            << address;
    }
    EXPECT_EQ(Norvo({"cache", "file", "/c/", "ftp://x.example/a"}).status, 0);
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
    EXPECT_EQ(r.err, "Norvo Gateway Server: Cannot open file " + Root() + "AAAAAAAA/66666666.TYR from the cache.\n"
                     "Refresh End (1 entry skipped: a control character in the name or the first line)\n");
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
    EXPECT_EQ(noDir.err, "Norvo Gateway Server: Cannot (re)create cache file \"" + missing +
                             "!Proxy.fat\". Cause: no such file or directory.\n");

    for (const std::vector<std::string>& args : {std::vector<std::string>{"cache"},
                                                 {"cache", "hash"},
                                                 {"cache", "file", "/c"},
                                                 {"cache", "refresh"},
                                                 {"cache", "list", "a", "b"},
                                                 {"cache", "tidy", "/c"}}) {
        Outcome r = Norvo(args);
        EXPECT_EQ(r.status, 2) << args.size();
        EXPECT_NE(r.err.find("usage: norvo cache hash TEXT"), std::string::npos) << r.err;
    }
}

} // namespace
