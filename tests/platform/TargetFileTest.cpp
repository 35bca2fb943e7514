// Files written on the user's behalf: what the name stands for is never replaced.

#include "platform/TargetFile.h"

#include "platform/linux/UniqueFd.h"
#include "tests/common/TestSupport.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

using platform::NewFileMode;
using platform::TargetFile;
using platform::WriteTargetFile;
namespace fs = std::filesystem;

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

unsigned Mode(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_mode : 0;
}

class TargetFileTest : public ::testing::Test {
protected:
    /// The names in the folder: nothing may be left beside the target.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(m_dir.Path()))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    testing_support::TempDir m_dir;
};

// A new file and a regular file: written beside and renamed into place, with the mode asked for.
TEST_F(TargetFileTest, RegularFilesAreReplacedWhole) {
    std::string error;
    const std::string owned = m_dir.File("owned"), shared = m_dir.File("shared");
    ASSERT_TRUE(WriteTargetFile(owned, "one", NewFileMode::OwnerOnly, &error)) << error;
    EXPECT_EQ(ReadFile(owned), "one");
    EXPECT_EQ(Mode(owned) & 07777, 0600u);

    std::ofstream(shared) << "old content that is longer";
    chmod(shared.c_str(), 0640);
    ASSERT_TRUE(WriteTargetFile(shared, "new", NewFileMode::Shared, &error)) << error;
    EXPECT_EQ(ReadFile(shared), "new");
    EXPECT_EQ(Mode(shared) & 07777, 0640u);
    chmod(owned.c_str(), 0644);
    ASSERT_TRUE(WriteTargetFile(owned, "two", NewFileMode::OwnerOnly, &error)) << error;
    EXPECT_EQ(Mode(owned) & 07777, 0600u); // it may hold passwords, whatever it was
    EXPECT_EQ(Names(), (std::vector<std::string>{"owned", "shared"}));

    // Without a commit the old file stays whole and nothing is left beside it.
    {
        TargetFile file;
        ASSERT_TRUE(file.Open(shared, NewFileMode::Shared, &error)) << error;
        file.Write("half");
    }
    EXPECT_EQ(ReadFile(shared), "new");
    EXPECT_EQ(Names(), (std::vector<std::string>{"owned", "shared"}));
}

// A symbolic link is followed: the link stays a link and its target gets the text; a dangling
// link's target is created.
TEST_F(TargetFileTest, LinksAreFollowed) {
    std::string error;
    fs::create_directory(m_dir.File("real"));
    std::ofstream(m_dir.File("real/file")) << "old";
    fs::create_symlink("real/file", m_dir.File("link"));
    fs::create_symlink("link", m_dir.File("link2"));
    ASSERT_TRUE(WriteTargetFile(m_dir.File("link2"), "through", NewFileMode::OwnerOnly, &error)) << error;
    EXPECT_TRUE(S_ISLNK(Mode(m_dir.File("link"))));
    EXPECT_TRUE(S_ISLNK(Mode(m_dir.File("link2"))));
    EXPECT_EQ(ReadFile(m_dir.File("real/file")), "through");

    fs::create_symlink("real/new", m_dir.File("dangling"));
    ASSERT_TRUE(WriteTargetFile(m_dir.File("dangling"), "made", NewFileMode::Shared, &error)) << error;
    EXPECT_TRUE(S_ISLNK(Mode(m_dir.File("dangling"))));
    EXPECT_EQ(ReadFile(m_dir.File("real/new")), "made");

    fs::create_symlink("loop", m_dir.File("loop"));
    EXPECT_FALSE(WriteTargetFile(m_dir.File("loop"), "x", NewFileMode::Shared, &error));
    EXPECT_EQ(error, "Too many levels of symbolic links");
}

// Where others may write the folder, a link is replaced by the file and never followed: its
// target stays as it was, whatever it is, and a dangling link's target is not created.
TEST_F(TargetFileTest, LinksAreReplacedWhenAsked) {
    std::string error;
    fs::create_directory(m_dir.File("real"));
    std::ofstream(m_dir.File("real/file")) << "old";
    const struct {
        const char* name;
        std::string target;
    } cases[] = {
        {"to a file", m_dir.File("real/file")}, {"relative", "real/file"},    {"dangling", m_dir.File("real/new")},
        {"to a folder", m_dir.File("real")},    {"to a device", "/dev/null"}, {"to itself", "to itself"},
    };
    for (const auto& c : cases) {
        const std::string link = m_dir.File(c.name);
        fs::create_symlink(c.target, link);
        ASSERT_TRUE(WriteTargetFile(link, c.name, NewFileMode::Shared, &error, platform::LinkRule::Replace))
            << c.name << ": " << error;
        EXPECT_TRUE(S_ISREG(Mode(link))) << c.name;
        EXPECT_EQ(ReadFile(link), c.name);
    }
    EXPECT_EQ(ReadFile(m_dir.File("real/file")), "old");
    EXPECT_FALSE(fs::exists(m_dir.File("real/new")));
    EXPECT_EQ(Names(), (std::vector<std::string>{"dangling", "real", "relative", "to a device", "to a file",
                                                 "to a folder", "to itself"}));

    // A regular file is replaced as ever; a folder is still refused.
    ASSERT_TRUE(
        WriteTargetFile(m_dir.File("to a file"), "again", NewFileMode::Shared, &error, platform::LinkRule::Replace));
    EXPECT_EQ(ReadFile(m_dir.File("to a file")), "again");
    EXPECT_FALSE(WriteTargetFile(m_dir.File("real"), "x", NewFileMode::Shared, &error, platform::LinkRule::Replace));
    EXPECT_EQ(error, "is a folder");
}

// A FIFO is written in place while a process reads it, and refused (never waited on) without one.
TEST_F(TargetFileTest, FifosAreWrittenInPlace) {
    const std::string fifo = m_dir.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(WriteTargetFile(fifo, "nobody listens", NewFileMode::OwnerOnly, &error));
    EXPECT_EQ(error, "no process reads from this FIFO");
    EXPECT_TRUE(S_ISFIFO(Mode(fifo)));

    // A reader that is there: the short text fits the pipe, so it is read back after the write.
    platform::UniqueFd reader(open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(WriteTargetFile(fifo, "to the reader", NewFileMode::OwnerOnly, &error)) << error;
    char buffer[64] = {};
    ssize_t n = read(reader.Get(), buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, n > 0 ? static_cast<std::size_t>(n) : 0), "to the reader");
    EXPECT_TRUE(S_ISFIFO(Mode(fifo)));
    EXPECT_EQ(Names(), std::vector<std::string>{"fifo"});
}

// Devices are written in place (a full one fails); a folder is refused.
TEST_F(TargetFileTest, DevicesAndFolders) {
    std::string error;
    if (access("/dev/null", W_OK) == 0) {
        EXPECT_TRUE(WriteTargetFile("/dev/null", "gone", NewFileMode::OwnerOnly, &error)) << error;
        EXPECT_TRUE(S_ISCHR(Mode("/dev/null")));
    }
    if (access("/dev/full", W_OK) == 0) {
        EXPECT_FALSE(WriteTargetFile("/dev/full", "no room", NewFileMode::OwnerOnly, &error));
        EXPECT_EQ(error, "No space left on device");
        EXPECT_TRUE(S_ISCHR(Mode("/dev/full")));
    }
    fs::create_directory(m_dir.File("folder"));
    EXPECT_FALSE(WriteTargetFile(m_dir.File("folder"), "x", NewFileMode::Shared, &error));
    EXPECT_EQ(error, "is a folder");
    EXPECT_FALSE(WriteTargetFile(m_dir.File("missing/file"), "x", NewFileMode::Shared, &error));
    EXPECT_EQ(error, "No such file or directory");
    EXPECT_EQ(Names(), std::vector<std::string>{"folder"});
}

// Where the file system makes files without a name, the new file has none until it is whole, so
// that a writer killed on the way leaves nothing beside the target; the commit then puts it in
// place with the mode asked for.
TEST_F(TargetFileTest, TheNewFileHasNoNameUntilItIsCommitted) {
    const int probe = open(m_dir.Path().c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (probe < 0)
        GTEST_SKIP() << "the file system of the temporary folder makes no unnamed files";
    close(probe);
    std::string error;
    for (const platform::LinkRule links : {platform::LinkRule::Follow, platform::LinkRule::Replace}) {
        const std::string target = m_dir.File("target");
        TargetFile file;
        ASSERT_TRUE(file.Open(target, NewFileMode::OwnerOnly, &error, links)) << error;
        EXPECT_TRUE(file.Write("whole"));
        EXPECT_EQ(Names(), std::vector<std::string>{});
        ASSERT_TRUE(file.Commit(&error)) << error;
        EXPECT_EQ(ReadFile(target), "whole");
        EXPECT_EQ(Mode(target) & 07777, 0600u);
        EXPECT_EQ(Names(), std::vector<std::string>{"target"});
        fs::remove(target);
    }
}

// A failure tells the system's number behind it (a full disk: ENOSPC), or none when the reason
// is the name's own.
TEST_F(TargetFileTest, AFailureTellsItsErrorNumber) {
    TargetFile file;
    std::string error;
    EXPECT_FALSE(file.Open(m_dir.File("missing/file"), NewFileMode::Shared, &error));
    EXPECT_EQ(file.LastError(), ENOENT);
    fs::create_directory(m_dir.File("folder"));
    EXPECT_FALSE(file.Open(m_dir.File("folder"), NewFileMode::Shared, &error));
    EXPECT_EQ(file.LastError(), 0);
    if (access("/dev/full", W_OK) == 0) {
        ASSERT_TRUE(file.Open("/dev/full", NewFileMode::Shared, &error)) << error;
        file.Write("no room");
        EXPECT_FALSE(file.Commit(&error));
        EXPECT_EQ(file.LastError(), ENOSPC);
    }
    ASSERT_TRUE(file.Open(m_dir.File("fine"), NewFileMode::Shared, &error)) << error;
    EXPECT_EQ(file.LastError(), 0) << "a new Open forgets the last failure";
}

// Without an open file nothing is written and nothing is committed, also after a failed Open.
TEST_F(TargetFileTest, NothingIsCommittedWithoutAnOpenFile) {
    std::string error;
    TargetFile never;
    EXPECT_FALSE(never.Write("lost"));
    EXPECT_FALSE(never.Commit(&error));
    EXPECT_EQ(never.LastError(), EBADF);
    EXPECT_FALSE(error.empty());
    fs::create_directory(m_dir.File("folder"));
    TargetFile failed;
    EXPECT_FALSE(failed.Open(m_dir.File("folder"), NewFileMode::Shared, &error));
    EXPECT_FALSE(failed.Commit(&error));
    EXPECT_EQ(failed.LastError(), EBADF);
}

// What a writer that no longer runs left beside a file is removed; a number no process can have
// names no writer.
TEST_F(TargetFileTest, LeftoversOfEndedWritersAreRemoved) {
    const int ended = testing_support::EndedProcess();
    ASSERT_GT(ended, 0);
    std::ofstream(m_dir.File(".index." + std::to_string(ended) + "-0")) << "left";
    const std::vector<std::string> kept = {".index.2147483648-0", ".index.4294967296-0",
                                           ".index.99999999999999999999-0"};
    for (const std::string& name : kept)
        std::ofstream(m_dir.File(name)) << "not a writer's";
    TargetFile::RemoveLeftovers(m_dir.File("index"));
    EXPECT_EQ(Names(), kept);
}

} // namespace
