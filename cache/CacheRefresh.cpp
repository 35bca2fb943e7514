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

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using DirHandle = std::unique_ptr<DIR, DirCloser>;

// Buffers the index and writes it in large pieces. The index is written beside and renamed into
// place, so a refresh that fails keeps the old index whole.
class IndexWriter {
public:
    explicit IndexWriter(const std::string& path)
        : m_open(!path.empty() && m_file.Open(path, platform::NewFileMode::Shared, nullptr)) {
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

// The entries of an open directory, in index order. Only directories when `directoriesOnly`.
// A stop request ends the listing early (the caller sees the request and stops).
std::vector<std::string> ListEntries(DIR* dir, bool directoriesOnly, const std::atomic<bool>& stopRequest,
                                     bool* cutShort) {
    std::vector<std::string> names;
    int fd = dirfd(dir);
    while (dirent* e = readdir(dir)) {
        if ((names.size() & 1023) == 1023 && stopRequest.load(std::memory_order_relaxed)) {
            *cutShort = true;
            return {};
        }
        if (directoriesOnly) {
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
                struct stat st {};
                isDir = fstatat(fd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
            }
            if (!isDir)
                continue;
        }
        names.emplace_back(e->d_name);
    }
    if (stopRequest.load(std::memory_order_relaxed)) {
        *cutShort = true;
        return {};
    }
    std::sort(names.begin(), names.end(), ListedBefore);
    return names;
}

enum class FirstLine { Read, Empty, Unreadable };

// The first line of an open document file, without its line end. A CR or a zero byte ends it as
// well: neither can be part of an address in the index. Reads no further than that line.
FirstLine ReadFirstLine(int fd, std::string& line) {
    line.clear();
    char buffer[1024];
    bool any = false;
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return FirstLine::Unreadable; // also a directory taken for a document
        }
        if (n == 0)
            return any ? FirstLine::Read : FirstLine::Empty;
        any = true;
        auto size = static_cast<std::size_t>(n);
        const void* newline = std::memchr(buffer, '\n', size);
        std::size_t end = newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - buffer) : size;
        for (std::size_t i = 0; i < end; ++i) {
            if (buffer[i] == '\r' || buffer[i] == '\0') {
                line.append(buffer, i);
                return FirstLine::Read;
            }
        }
        line.append(buffer, end);
        if (newline)
            return FirstLine::Read;
    }
}

} // namespace

RefreshResult RefreshCacheIndex(std::string_view rootText, CacheProgress& progress,
                                const std::atomic<bool>& stopRequest) {
    progress.SetStepSize(2);
    progress.ShowStatusMessage(kStatusStarted, {}, StatusMark::Step);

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
        return RefreshResult::Stopped;
    };

    bool cutShort = false;
    DirHandle rootDir(opendir(root.c_str()));
    std::vector<std::string> hosts =
        rootDir ? ListEntries(rootDir.get(), true, stopRequest, &cutShort) : std::vector<std::string>();
    if (cutShort)
        return stopped();

    std::string line;
    std::string lowerName;
    for (const std::string& host : hosts) {
        // Checked per folder as well: a long run of empty or unlistable folders holds no file.
        if (stopRequest.load(std::memory_order_relaxed))
            return stopped();
        if (host[0] == '.')
            continue;
        std::vector<std::string> names;
        int hostFd = ::openat(dirfd(rootDir.get()), host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DirHandle hostDir(hostFd >= 0 ? fdopendir(hostFd) : nullptr);
        if (hostFd >= 0 && !hostDir)
            ::close(hostFd);
        if (hostDir)
            names = ListEntries(hostDir.get(), false, stopRequest, &cutShort);
        if (cutShort)
            return stopped();
        progress.Step();

        for (const std::string& name : names) {
            if (stopRequest.load(std::memory_order_relaxed))
                return stopped();
            if (name[0] == '.' || name[0] == '!')
                continue;

            platform::UniqueFd file(
                ::openat(dirfd(hostDir.get()), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
            FirstLine read = file.Get() < 0 ? FirstLine::Unreadable : ReadFirstLine(file.Get(), line);
            if (read == FirstLine::Unreadable) {
                progress.ShowMessage(kCannotOpenFile, root + host + '/' + name, platform::Buttons::Ok);
                continue;
            }
            if (read == FirstLine::Empty)
                continue;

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

    if (!index.Close()) {
        progress.ShowMessage(kCannotCreateIndex, indexPath, platform::Buttons::Ok);
        return RefreshResult::IndexFailed;
    }
    progress.ShowStatusMessage(kStatusEnd, {}, StatusMark::Step);
    return RefreshResult::Completed;
}

} // namespace cache
