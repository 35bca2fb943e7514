// Files and folders through the platform layer: what a path is, and open folders whose entries
// are never reached through a link.

#include "platform/FileSystem.h"
#include "platform/FirstBytesReader.h"

#include "tests/common/TestSupport.h"

#include <algorithm>
#include <span>
#include <vector>
#include <utility>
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
    // The links hold absolute targets, and nowhere is never made. A failed ASSERT_EQ in SetUp
    // keeps the test body from running.
    void SetUp() override {
        fs::create_directory(m_dir.Path() / "folder");
        // The unnamed stream closes at the end of the statement, so the file's 5 bytes are written
        // before a test reads them.
        std::ofstream(m_dir.File("file")) << "head\n";
        fs::create_symlink(m_dir.File("file"), m_dir.Path() / "link-to-file");
        fs::create_directory_symlink(m_dir.File("folder"), m_dir.Path() / "link-to-folder");
        fs::create_symlink(m_dir.File("nowhere"), m_dir.Path() / "dangling");
        ASSERT_EQ(mkfifo(m_dir.File("pipe").c_str(), 0600), 0);
    }

    testing_support::TempDir m_dir;
};

// The answer is about what the path leads to. Whatever exists and is no folder counts as a file,
// the pipe included; a link without a target counts as missing.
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

// The opposite of KindOfPath: a link is Other whatever it points to, and opens neither as a file
// nor as a folder.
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
        // Starts as true so that the call has to clear it; the missing entry below starts from
        // false for the same reason.
        bool missing = true;
        EXPECT_EQ(root.KindOf(c.name, &missing), c.kind) << c.name;
        EXPECT_FALSE(missing) << c.name;
        EXPECT_EQ(static_cast<bool>(root.OpenFile(c.name)), c.opensAsFile) << c.name;
        OpenFolder below;
        EXPECT_EQ(below.OpenIn(root, c.name), c.opensAsFolder) << c.name;
        // An entry of the wrong kind is refused without being reported as missing, so a caller can
        // tell the two failures apart.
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

    // The listed kinds are wrong on purpose, standing for an entry replaced after the listing. A
    // kind of File is taken at its word, so the pipe opens; with Unknown the entry is looked at
    // first and the pipe is refused. A link is refused either way.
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
            // End of file (0) and an error (negative) are both accepted; what matters is that the
            // read returns without a writer.
            EXPECT_LE(opened.Read(buffer, sizeof buffer), 0) << "no writer: nothing, at once";
        }
    }
}

// The first bytes of many files read together give what reading each by itself gives, through
// the kernel's ring where it is offered and one by one where it is not.
void ExpectFirstBytes(FirstBytesReader& reader, const fs::path& dir) {
    std::ofstream(dir / "short", std::ios::binary) << "ab";
    std::ofstream(dir / "line", std::ios::binary) << "head\nrest";
    std::ofstream(dir / "empty", std::ios::binary);
    // Longer than the 16 bytes the callers' readers take, so the result must be cut.
    std::ofstream(dir / "long", std::ios::binary) << std::string(3000, 'x');
    OpenFolder root;
    ASSERT_TRUE(root.Open(dir.string()));
    // Listed as files, whatever they are now.
    const std::vector<FolderEntry> listed = {
        {"short", EntryKind::File},   {"line", EntryKind::File},         {"empty", EntryKind::File},
        {"long", EntryKind::File},    {"link-to-file", EntryKind::File}, {"pipe", EntryKind::File},
        {"missing", EntryKind::File}, {"folder", EntryKind::File},       {"file", EntryKind::Unknown},
        {"pipe", EntryKind::Unknown},
    };
    // Matches listed index by index. -1 stands for an entry that gives no bytes at all, such as a
    // link, a folder or a missing name, while an empty file gives 0. The 16 is the size both
    // callers pass to the reader; change them together. The line break in "line" does not end the
    // read.
    const std::vector<std::pair<std::ptrdiff_t, std::string>> expected = {
        {2, "ab"}, {9, "head\nrest"}, {0, ""}, {16, std::string(16, 'x')}, {-1, ""}, {0, ""},
        {-1, ""},  {-1, ""},         {5, "head\n"}, {-1, ""},
    };
    // Several batches, the last one short: every entry lands in its own place.
    std::vector<const FolderEntry*> entries;
    // Repeats the ten entries until they exceed one batch by 20. If a batch held 64, there would
    // be 84 entries, read as 64 and 20. The pointers lead into listed, which must outlive them.
    for (std::size_t i = 0; i < FirstBytesReader::Batch() + 20; ++i)
        entries.push_back(&listed[i % listed.size()]);
    for (std::size_t from = 0; from < entries.size(); from += FirstBytesReader::Batch()) {
        const std::size_t count = std::min(FirstBytesReader::Batch(), entries.size() - from);
        // 99 is no expected result, so a slot the reader leaves unfilled fails the check.
        std::vector<std::ptrdiff_t> results(count, 99);
        reader.Read(root, std::span(entries).subspan(from, count), results);
        for (std::size_t i = 0; i < count; ++i) {
            // i starts again at 0 in each batch, so the place in the whole list is needed to find
            // the expected result. With batches of 64, slot 0 of the second is entry 64, which is
            // index 4, the link.
            const auto& [size, bytes] = expected[(from + i) % listed.size()];
            const std::string& name = entries[from + i]->name;
            // Only the pipe listed as a file comes here, where 0 and a negative result both count
            // as nothing. The pipe listed as Unknown expects -1 and is compared exactly.
            if (name == "pipe" && size == 0) {
                EXPECT_LE(results[i], 0) << "a pipe gives nothing, at once";
                continue;
            }
            EXPECT_EQ(results[i], size) << name << " at " << from + i;
            // Bytes takes the slot within this batch, not the place in entries. A result of -1
            // must give empty bytes.
            EXPECT_EQ(reader.Bytes(i, results[i]), bytes) << name << " at " << from + i;
        }
    }
}

TEST_F(FileSystemTest, FirstBytesOfManyFilesThroughTheRing) {
    FirstBytesReader reader(16);
    // Without this the test would pass through the one-by-one path and show nothing about the
    // ring.
    if (!reader.Batched())
        GTEST_SKIP() << "the system offers no io_uring to this process: files are read one by one";
    ExpectFirstBytes(reader, m_dir.Path());
}

TEST_F(FileSystemTest, FirstBytesOfManyFilesOneByOne) {
    // The second argument turns the ring off even where the system offers it, so this path is
    // tested on each machine against the same results.
    FirstBytesReader reader(16, false);
    EXPECT_FALSE(reader.Batched());
    ExpectFirstBytes(reader, m_dir.Path());
}

TEST_F(FileSystemTest, AFileReadsToItsEnd) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    ReadOnlyFile file = root.OpenFile("file");
    ASSERT_TRUE(file);
    char buffer[16];
    // Has to end the test on failure, as the next line takes 5 bytes from the buffer.
    ASSERT_EQ(file.Read(buffer, sizeof buffer), 5);
    EXPECT_EQ(std::string(buffer, 5), "head\n");
    // The first read moved the position to the end, and 0 is how a caller learns that nothing is
    // left.
    EXPECT_EQ(file.Read(buffer, sizeof buffer), 0);
}

TEST_F(FileSystemTest, EveryListingStartsFromTheFirstEntry) {
    OpenFolder root;
    ASSERT_TRUE(root.Open(m_dir.Path().string()));
    // "." and ".." are part of a listing, so code that walks down a tree has to skip them itself.
    // A set is used because the order of entries is not fixed.
    const std::set<std::string> expected{".", "..", "folder", "file", "link-to-file", "link-to-folder", "pipe", "dangling"};
    for (int round = 0; round < 2; ++round) {
        // Both rounds use the same open folder. If the listing did not go back to its start, the
        // second round would find nothing.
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
    // symlink_status looks at the link itself and not at its target, which must still be there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(m_dir.Path() / "link-to-file")));
    EXPECT_TRUE(fs::exists(m_dir.Path() / "file"));
    EXPECT_FALSE(root.RemoveFile("missing"));
}

// MakeFolder returns false both when the folder exists and when its parent is missing, so the
// result alone does not tell which. The queries for free space and write time give an empty
// optional for a missing path, not a zero.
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
