// Files and folders through the platform layer: what a path is, and open folders whose entries
// are never reached through a link.

#include "platform/FileSystem.h"

#include "tests/common/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using namespace platform;

// A tree with one of each kind of entry:
//   folder/  file ("head\n")  link-to-file -> file  link-to-folder -> folder  pipe  dangling -> nowhere
class FileSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(m_dir.Path() / "folder");
        std::ofstream(m_dir.File("file")) << "head\n";
        fs::create_symlink(m_dir.File("file"), m_dir.Path() / "link-to-file");
        fs::create_directory_symlink(m_dir.File("folder"), m_dir.Path() / "link-to-folder");
        fs::create_symlink(m_dir.File("nowhere"), m_dir.Path() / "dangling");
        ASSERT_EQ(mkfifo(m_dir.File("pipe").c_str(), 0600), 0);
    }

    testing_support::TempDir m_dir;
};

TEST_F(FileSystemTest, KindOfPathFollowsLinks) {
    const struct {
        const char* name;
        PathKind kind;
    } cases[] = {
        {"folder", PathKind::Folder},         {"file", PathKind::File},
        {"link-to-file", PathKind::File},     {"link-to-folder", PathKind::Folder},
        {"pipe", PathKind::File},             {"dangling", PathKind::Missing},
        {"missing", PathKind::Missing},       {"file/below", PathKind::Missing}, // a level that is no folder
    };
    for (const auto& c : cases)
        EXPECT_EQ(KindOfPath(m_dir.File(c.name)), c.kind) << c.name;
}

TEST_F(FileSystemTest, EntriesAreTakenAsThemselves) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    const struct {
        const char* name;
        EntryKind kind;
        bool opensAsFile;
        bool opensAsFolder;
    } cases[] = {
        {"folder", EntryKind::Folder, false, true},       {"file", EntryKind::File, true, false},
        {"link-to-file", EntryKind::Other, false, false}, {"link-to-folder", EntryKind::Other, false, false},
        {"pipe", EntryKind::Other, false, false},         {"dangling", EntryKind::Other, false, false},
    };
    for (const auto& c : cases) {
        bool missing = true;
        EXPECT_EQ(root.KindOf(c.name, &missing), c.kind) << c.name;
        EXPECT_FALSE(missing) << c.name;
        EXPECT_EQ(static_cast<bool>(root.OpenFile(c.name)), c.opensAsFile) << c.name;
        OpenFolder below;
        EXPECT_EQ(below.OpenIn(root, c.name), c.opensAsFolder) << c.name;
        EXPECT_FALSE(below.WasMissing()) << c.name;
    }
    bool missing = false;
    EXPECT_EQ(root.KindOf("missing", &missing), std::nullopt);
    EXPECT_TRUE(missing);
    OpenFolder none;
    EXPECT_FALSE(none.OpenIn(root, "missing"));
    EXPECT_TRUE(none.WasMissing());
}

// A walk opens what its listing showed as files without asking again: an entry put in a file's
// place after the listing is still never followed, and a pipe there gives nothing and never
// waits for a writer.
TEST_F(FileSystemTest, AListedFileChangedSinceIsNoLinkAndNoWaitingPipe) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    char buffer[16];
    ReadOnlyFile file = root.OpenListedFile({"file", EntryKind::File});
    ASSERT_TRUE(file);
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 5);

    const struct {
        const char* name;
        EntryKind listedAs;
        bool opens;
    } cases[] = {
        {"link-to-file", EntryKind::File, false}, // listed as a file, a link now
        {"dangling", EntryKind::File, false},
        {"pipe", EntryKind::File, true},          // opens, reads nothing
        {"pipe", EntryKind::Unknown, false},      // a kind the listing did not give is looked at
        {"link-to-file", EntryKind::Unknown, false},
        {"file", EntryKind::Unknown, true},
        {"missing", EntryKind::File, false},
    };
    for (const auto& c : cases) {
        ReadOnlyFile opened = root.OpenListedFile({c.name, c.listedAs});
        EXPECT_EQ(static_cast<bool>(opened), c.opens) << c.name;
        if (opened && std::string_view(c.name) == "pipe") {
            EXPECT_LE(opened.Read(buffer, sizeof buffer), 0) << "no writer: nothing, at once";
        }
    }
}

TEST_F(FileSystemTest, AFileReadsToItsEnd) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    ReadOnlyFile file = root.OpenFile("file");
    ASSERT_TRUE(file);
    char buffer[16];
    ASSERT_EQ(file.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "head\n");
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST_F(FileSystemTest, EveryListingStartsFromTheFirstEntry) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    const std::set<std::string> expected{".", "..", "folder", "file", "link-to-file", "link-to-folder", "pipe", "dangling"};
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(root.StartListing());
        std::set<std::string> listed;
        FolderEntry entry;
        while (root.NextEntry(&entry))
            listed.insert(entry.name);
        EXPECT_EQ(listed, expected) << "listing " << round + 1;
    }
}

TEST_F(FileSystemTest, RemovingALinkLeavesItsTarget) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    EXPECT_TRUE(root.RemoveFile("link-to-file"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir.Path() / "link-to-file")));
    EXPECT_TRUE(fs::exists(m_dir.Path() / "file"));
    EXPECT_FALSE(root.RemoveFile("missing"));
}

TEST_F(FileSystemTest, FoldersAreMadeOneLevelAtATime) {
    EXPECT_TRUE(MakeFolder(m_dir.File("new")));
    EXPECT_EQ(KindOfPath(m_dir.File("new")), PathKind::Folder);
    EXPECT_FALSE(MakeFolder(m_dir.File("new"))) << "there already";
    EXPECT_FALSE(MakeFolder(m_dir.File("a/b"))) << "its parent is missing";
    EXPECT_TRUE(FreeBytesAt(m_dir.Path().string()).has_value());
    EXPECT_FALSE(FreeBytesAt(m_dir.File("missing")).has_value());
    EXPECT_TRUE(LastWriteTime(m_dir.File("file")).has_value());
    EXPECT_FALSE(LastWriteTime(m_dir.File("missing")).has_value());
}

} // namespace
