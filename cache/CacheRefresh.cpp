#include "cache/CacheRefresh.h"

#include "cache/CacheIndex.h"
#include "cache/CacheName.h"
#include "platform/TargetFile.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"
#include "resources/Strings.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace cache {
namespace {

constexpr int kStatusStarted = 134;
constexpr int kCannotCreateIndex = 135;
constexpr int kCannotOpenFile = 136;
constexpr int kStatusAdded = 137;
constexpr int kStatusEnd = 138;
constexpr int kStatusInterrupted = 151;
// The most of a document file read while indexing it.
constexpr std::size_t kFirstLineBytes = 1023;

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Buffers the index and writes it in large pieces. The index is written beside and renamed into
// place, so a refresh that fails keeps the old index whole. A link in its place is replaced, not
// followed: whoever may write the cache folder cannot make a refresh write elsewhere.
class IndexWriter {
public:
    explicit IndexWriter(const std::string& path)
        : m_open(!path.empty() &&
                 m_file.Open(path, platform::NewFileMode::Shared, nullptr, platform::LinkRule::Replace)) {
        m_buffer.reserve(kFlushAt + 4096);
    }
    bool IsOpen() const { return m_open; }

    void Append(std::string_view text) {
        m_buffer += text;
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    void Append(char c) { m_buffer += c; }

    /// Writes what is left and puts the index in place; false when any write or that failed.
    bool Close() {
        Flush();
        return m_file.Commit(nullptr);
    }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;

    void Flush() {
        m_file.Write(m_buffer);
        m_buffer.clear();
    }

    platform::TargetFile m_file;
    bool m_open;
    std::string m_buffer;
};

bool ListedBefore(const std::string& a, const std::string& b) {
    int order = platform::CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b; // names equal but for case: byte order, for a stable index
}

// An entry of a listed directory: its name and its type as the listing gives it (DT_UNKNOWN
// when the file system does not say).
struct Entry {
    std::string name;
    unsigned char type;
};

// The entries of an open directory, in index order. Only real directories when
// `directoriesOnly`: a link to one is not taken. A stop request ends the listing early (the
// caller sees the request and stops).
std::vector<Entry> ListEntries(DIR* dir, bool directoriesOnly, const std::atomic<bool>& stopRequest, bool* cutShort) {
    std::vector<Entry> entries;
    int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if ((entries.size() & 1023) == 1023 && stopRequest.load(std::memory_order_relaxed)) {
            *cutShort = true;
            return {};
        }
        if (directoriesOnly) {
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
        }
        entries.push_back({e->d_name, e->d_type});
    }
    if (stopRequest.load(std::memory_order_relaxed)) {
        *cutShort = true;
        return {};
    }
    std::sort(entries.begin(), entries.end(),
              [](const Entry& a, const Entry& b) { return ListedBefore(a.name, b.name); });
    return entries;
}

enum class FirstLine { Read, Empty, Unreadable };

// The first line of an open document file, without its line end, read from the file's first
// 1023 bytes: a line that does not end within them gives its first 1022 characters, as when the
// last of 1023 characters read is dropped. A CR or a zero byte ends the line as well: neither
// can be part of an address in the index.
FirstLine ReadFirstLine(int fd, std::string& line) {
    line.clear();
    char buffer[kFirstLineBytes];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FirstLine::Unreadable;
        }
        if (n == 0)
            break;
        const char* added = buffer + got;
        got += static_cast<std::size_t>(n);
        if (std::memchr(added, '\n', static_cast<std::size_t>(n)) != nullptr)
            break;
    }
    if (got == 0)
        return FirstLine::Empty;
    for (std::size_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n' || buffer[i] == '\r' || buffer[i] == '\0') {
            line.assign(buffer, i);
            return FirstLine::Read;
        }
    }
    line.assign(buffer, got == sizeof buffer ? got - 1 : got);
    return FirstLine::Read;
}

// What became of one entry of a host directory.
enum class Document {
    Indexed,
    Empty,      // an empty file: skipped without a message
    Unreadable, // message 136
    Skipped,    // a control character in its name or first line: counted
};

// Reads the first line of `name` in the open host directory `hostFd` into `line`. Only a regular
// file is opened, and never through a link, so that nothing outside the cache is read.
Document ReadDocument(int hostFd, const Entry& entry, std::string& line) {
    if (HoldsControlCharacter(entry.name))
        return Document::Skipped;
    if (entry.type != DT_REG && entry.type != DT_UNKNOWN)
        return Document::Unreadable; // a folder, a link, a pipe: no document file
    platform::UniqueFd file(
        ::openat(hostFd, entry.name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | O_NOFOLLOW));
    struct stat st {};
    if (!file || fstat(file.Get(), &st) != 0 || !S_ISREG(st.st_mode))
        return Document::Unreadable;
    switch (ReadFirstLine(file.Get(), line)) {
    case FirstLine::Empty:
        return Document::Empty;
    case FirstLine::Unreadable:
        return Document::Unreadable;
    case FirstLine::Read:
        break;
    }
    return HoldsControlCharacter(line) ? Document::Skipped : Document::Indexed;
}

} // namespace

std::string SkippedEntriesNote(std::size_t count) {
    if (count == 0)
        return {};
    const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
    return " (" + platform::FormatMessageText(resources::kCacheEntriesSkipped, {entries}) + ")";
}

RefreshResult RefreshCacheIndex(std::string_view rootText, CacheProgress& progress,
                                const std::atomic<bool>& stopRequest, std::size_t* skippedCount) {
    progress.SetStepSize(2);
    progress.ShowStatusMessage(kStatusStarted, {}, StatusMark::Step);
    std::size_t skipped = 0;
    if (skippedCount)
        *skippedCount = 0;

    const std::string root = NormalizeCacheRoot(rootText);
    // An empty root would put the index into whatever the current directory is.
    const std::string indexPath = root.empty() ? std::string(kIndexFileName) : CacheIndexPath(root);
    IndexWriter index(root.empty() ? std::string() : indexPath);
    if (!index.IsOpen()) {
        progress.ShowMessage(kCannotCreateIndex, indexPath, platform::Buttons::Ok);
        return RefreshResult::IndexFailed;
    }

    const auto stopped = [&] {
        progress.ShowStatusMessage(kStatusInterrupted, {}, StatusMark::Reset);
        index.Append(kStoppedNoteLines);
        index.Close();
        if (skippedCount)
            *skippedCount = skipped;
        return RefreshResult::Stopped;
    };

    bool cutShort = false;
    DirHandle rootDir(opendir(root.c_str()));
    std::vector<Entry> hosts =
        rootDir ? ListEntries(rootDir.get(), true, stopRequest, &cutShort) : std::vector<Entry>();
    if (cutShort)
        return stopped();

    std::string line;
    std::string lowerName;
    for (const Entry& hostEntry : hosts) {
        const std::string& host = hostEntry.name;
        // Checked per folder as well: a long run of empty or unlistable folders holds no file.
        if (stopRequest.load(std::memory_order_relaxed))
            return stopped();
        if (host[0] == '.')
            continue;
        if (HoldsControlCharacter(host)) {
            ++skipped; // the folder is not listed: it counts as one entry
            continue;
        }
        std::vector<Entry> names;
        int hostFd = ::openat(dirfd(rootDir.get()), host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DirHandle hostDir(hostFd >= 0 ? fdopendir(hostFd) : nullptr);
        if (hostFd >= 0 && !hostDir)
            ::close(hostFd);
        if (hostDir)
            names = ListEntries(hostDir.get(), false, stopRequest, &cutShort);
        if (cutShort)
            return stopped();
        progress.Step();

        for (const Entry& entry : names) {
            if (stopRequest.load(std::memory_order_relaxed))
                return stopped();
            const std::string& name = entry.name;
            if (name[0] == '.' || name[0] == '!')
                continue;

            switch (ReadDocument(dirfd(hostDir.get()), entry, line)) {
            case Document::Unreadable:
                progress.ShowMessage(kCannotOpenFile, root + host + '/' + name, platform::Buttons::Ok);
                continue;
            case Document::Skipped:
                ++skipped;
                continue;
            case Document::Empty:
                continue;
            case Document::Indexed:
                break;
            }

            lowerName.assign(name);
            for (char& c : lowerName)
                c = platform::ToLowerAscii(c);
            progress.ShowStatusMessage(kStatusAdded, line, StatusMark::Step);
            index.Append(SchemeForFileName(lowerName));
            index.Append(line);
            index.Append(' ');
            index.Append(host);
            index.Append('\\');
            index.Append(lowerName);
            index.Append(kIndexLineEnd);
        }
    }
    rootDir.reset();
    if (skippedCount)
        *skippedCount = skipped;

    if (!index.Close()) {
        progress.ShowMessage(kCannotCreateIndex, indexPath, platform::Buttons::Ok);
        return RefreshResult::IndexFailed;
    }
    progress.ShowStatus(FormatCacheMessage(kStatusEnd) + SkippedEntriesNote(skipped), true);
    progress.Step();
    return RefreshResult::Completed;
}

} // namespace cache
