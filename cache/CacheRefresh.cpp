#include "cache/CacheRefresh.h"

#include "cache/CacheIndex.h"
#include "cache/CacheName.h"
#include "cache/CacheSecondThread.h"
#include "platform/FirstBytesReader.h"
#include "platform/TargetFile.h"
#include "platform/Text.h"
#include "resources/Strings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace cache {
namespace {

// The most of a document file read while indexing it.
constexpr std::size_t kFirstLineBytes = 1023;

enum class FirstLine { Read, Empty, Unreadable };

// Why the index could not be written, as the sentence added to message 135: the system's reason,
// and for a full disk the words a user looks for. Empty when nothing is known.
std::string IndexFailureCause(int error, std::string_view reason) {
    std::string cause;
    if (error == ENOSPC) {
        cause = resources::kCacheNoSpace;
    } else if (error != 0) {
        cause = std::strerror(error);
    } else if (reason.starts_with("is ")) {
        cause = "the name " + std::string(reason); // "is a folder": what is in the index's place
    } else {
        cause = reason;
    }
    if (cause.empty())
        return {};
    // "Permission denied" reads "permission denied" after "Cause:"; "I/O error" stays as it is.
    if (cause.size() > 1 && cause[1] >= 'a' && cause[1] <= 'z')
        cause[0] = platform::ToLowerAscii(cause[0]);
    return platform::FormatMessageText(resources::kCacheIndexCause, {cause});
}

// Buffers the index and writes it in large pieces. The index is written beside and renamed into
// place, so a refresh that fails keeps the old index whole. A link in its place is replaced, not
// followed: whoever may write the cache folder cannot make a refresh write elsewhere.
class IndexWriter {
public:
    explicit IndexWriter(const std::string& path)
        : m_open(!path.empty() &&
                 m_file.Open(path, platform::NewFileMode::Shared, &m_error, platform::LinkRule::Replace)) {
        m_buffer.reserve(kFlushAt + 4096);
    }
    bool IsOpen() const { return m_open; }
    /// Why the index could not be opened or written: a sentence, or nothing when not known.
    std::string Cause() const { return IndexFailureCause(m_file.LastError(), m_error); }

    void Append(std::string_view text) {
        m_buffer += text;
        if (m_buffer.size() >= kFlushAt)
            Flush();
    }
    void Append(char c) { m_buffer += c; }

    /// Writes what is left and puts the index in place; false when any write or that failed.
    bool Close() {
        Flush();
        return m_file.Commit(&m_error);
    }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;

    void Flush() {
        m_file.Write(m_buffer);
        m_buffer.clear();
    }

    platform::TargetFile m_file;
    std::string m_error; // the last failure's reason, before m_open is set
    bool m_open;
    std::string m_buffer;
};

bool ListedBefore(const std::string& a, const std::string& b) {
    int order = platform::CompareNoCase(a, b);
    return order != 0 ? order < 0 : a < b; // names equal but for case: byte order, for a stable index
}

// The entries of an open folder, in index order. Only real folders when `foldersOnly`: a link
// to one is not taken. A stop request ends the listing early (the caller sees the request and
// stops).
std::vector<platform::FolderEntry> ListEntries(platform::OpenFolder& folder, bool foldersOnly,
                                               const std::atomic<bool>& stopRequest, bool* cutShort) {
    std::vector<platform::FolderEntry> entries;
    if (!folder.StartListing())
        return entries;
    platform::FolderEntry e;
    while (folder.NextEntry(&e)) {
        if ((entries.size() & 1023) == 1023 && stopRequest.load(std::memory_order_relaxed)) {
            *cutShort = true;
            return {};
        }
        if (foldersOnly) {
            bool isFolder = e.kind == platform::EntryKind::Folder;
            if (e.kind == platform::EntryKind::Unknown)
                isFolder = folder.KindOf(e.name) == platform::EntryKind::Folder;
            if (!isFolder)
                continue;
        }
        entries.push_back(e);
    }
    if (stopRequest.load(std::memory_order_relaxed)) {
        *cutShort = true;
        return {};
    }
    std::sort(entries.begin(), entries.end(), [](const platform::FolderEntry& a, const platform::FolderEntry& b) {
        return ListedBefore(a.name, b.name);
    });
    return entries;
}


// The first line in the first `got` bytes of a document file (at most 1023), without its line
// end: a line that does not end within 1023 bytes gives its first 1022 characters, as when the
// last of 1023 characters read is dropped. A CR or a zero byte ends the line as well: neither
// can be part of an address in the index.
void CutFirstLine(const char* buffer, std::size_t got, std::string& line) {
    for (std::size_t i = 0; i < got; ++i) {
        if (buffer[i] == '\n' || buffer[i] == '\r' || buffer[i] == '\0') {
            line.assign(buffer, i);
            return;
        }
    }
    line.assign(buffer, got == kFirstLineBytes ? got - 1 : got);
}

// The first line of an open document file, read from the file's first 1023 bytes.
FirstLine ReadFirstLine(platform::ReadOnlyFile& file, std::string& line) {
    line.clear();
    char buffer[kFirstLineBytes];
    std::size_t got = 0;
    while (got < sizeof buffer) {
        std::ptrdiff_t n = file.Read(buffer + got, sizeof buffer - got);
        if (n < 0)
            return FirstLine::Unreadable;
        if (n == 0)
            break;
        const char* added = buffer + got;
        got += static_cast<std::size_t>(n);
        if (std::memchr(added, '\n', static_cast<std::size_t>(n)) != nullptr)
            break;
    }
    if (got == 0)
        return FirstLine::Empty;
    CutFirstLine(buffer, got, line);
    return FirstLine::Read;
}

// What became of one entry of a host directory.
enum class Document : unsigned char {
    Indexed,
    Hidden,     // a name beginning with "." or "!": no document
    Empty,      // an empty file: skipped without a message
    Unreadable, // message 136
    Skipped,    // a control character in its name or first line: counted
};

// Reads the first line of the entry of the open host folder `host` into `line`. Only a regular
// file is opened, and never through a link, so that nothing outside the cache is read.
Document ReadDocument(const platform::OpenFolder& host, const platform::FolderEntry& entry, std::string& line) {
    if (HoldsControlCharacter(entry.name))
        return Document::Skipped;
    if (entry.kind != platform::EntryKind::File && entry.kind != platform::EntryKind::Unknown)
        return Document::Unreadable; // a folder, a link, a pipe: no document file
    platform::ReadOnlyFile file = host.OpenListedFile(entry);
    if (!file)
        return Document::Unreadable;
    switch (ReadFirstLine(file, line)) {
    case FirstLine::Empty:
        return Document::Empty;
    case FirstLine::Unreadable:
        return Document::Unreadable;
    case FirstLine::Read:
        break;
    }
    return HoldsControlCharacter(line) ? Document::Skipped : Document::Indexed;
}

// One entry of a walked host folder, in listing order. Every entry is kept, hidden and empty
// ones included, so that the writer checks the stop request exactly where a walk on one thread
// would. Texts live in the folder's `text`: an indexed entry's index line and, within it, the
// document's first line; an unreadable entry's name.
struct WalkedEntry {
    Document kind;
    std::uint16_t lineAt = 0;     // from `begin`: after the scheme
    std::uint16_t lineLength = 0; // at most 1022
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A host folder read by a worker: what the writer needs to write its part of the index and
// report it, in the order a walk on one thread reports it.
struct WalkedHost {
    bool cutShort = false; // a stop request ended the walk of this folder
    std::vector<WalkedEntry> entries;
    std::string text;
};

// A document file whose first bytes the reader reads with the others of its batch: a regular
// file with a name that may be indexed. Any other entry is looked at by itself.
bool ReadInBatch(const platform::FolderEntry& entry) {
    return entry.kind == platform::EntryKind::File && entry.name[0] != '.' && entry.name[0] != '!' &&
           !HoldsControlCharacter(entry.name);
}

// What a document read in a batch gave; nothing when the read came short of a line end, which
// only the file's end explains on most file systems: it is read again by itself, as a read that
// goes on until its line end.
std::optional<Document> DocumentFromBatch(std::string_view bytes, std::ptrdiff_t result, std::string& line) {
    if (result < 0)
        return Document::Unreadable;
    if (result == 0)
        return Document::Empty;
    if (bytes.size() < kFirstLineBytes && bytes.find('\n') == std::string_view::npos)
        return std::nullopt;
    CutFirstLine(bytes.data(), bytes.size(), line);
    return HoldsControlCharacter(line) ? Document::Skipped : Document::Indexed;
}

// Lists the host folder `host` of the open root and reads the first line of each document in
// it, a batch of files at a time. Touches nothing shared but the stop request, so that workers
// may run it side by side, each with its own reader.
void WalkHost(const platform::OpenFolder& root, const std::string& host, const std::atomic<bool>& stopRequest,
              platform::FirstBytesReader& reader, WalkedHost& out) {
    std::vector<platform::FolderEntry> names;
    platform::OpenFolder hostFolder;
    if (hostFolder.OpenIn(root, host))
        names = ListEntries(hostFolder, false, stopRequest, &out.cutShort);
    if (out.cutShort)
        return;

    out.entries.reserve(names.size());
    std::string line;
    std::string lowerName;
    std::vector<const platform::FolderEntry*> batch;
    std::array<std::ptrdiff_t, platform::FirstBytesReader::Batch()> results{};
    for (std::size_t next = 0; next < names.size();) {
        if (stopRequest.load(std::memory_order_relaxed)) {
            out.cutShort = true;
            return;
        }
        // The entries up to the next batch of files to read, read together.
        batch.clear();
        std::size_t end = next;
        for (; end < names.size() && batch.size() < results.size(); ++end) {
            if (ReadInBatch(names[end]))
                batch.push_back(&names[end]);
        }
        reader.Read(hostFolder, batch, std::span(results).first(batch.size()));

        std::size_t read = 0;
        for (; next < end; ++next) {
            if (stopRequest.load(std::memory_order_relaxed)) {
                out.cutShort = true;
                return;
            }
            const platform::FolderEntry& entry = names[next];
            const std::string& name = entry.name;
            WalkedEntry walked{};
            if (ReadInBatch(entry)) {
                const std::ptrdiff_t result = results[read];
                const std::optional<Document> batched = DocumentFromBatch(reader.Bytes(read, result), result, line);
                walked.kind = batched ? *batched : ReadDocument(hostFolder, entry, line);
                ++read;
            } else if (name[0] == '.' || name[0] == '!') {
                walked.kind = Document::Hidden;
            } else {
                walked.kind = ReadDocument(hostFolder, entry, line);
            }
            if (walked.kind == Document::Unreadable) {
                walked.begin = out.text.size();
                out.text += name;
                walked.end = out.text.size();
            } else if (walked.kind == Document::Indexed) {
                lowerName.assign(name);
                for (char& c : lowerName)
                    c = platform::ToLowerAscii(c);
                walked.begin = out.text.size();
                out.text += SchemeForFileName(lowerName);
                walked.lineAt = static_cast<std::uint16_t>(out.text.size() - walked.begin);
                walked.lineLength = static_cast<std::uint16_t>(line.size());
                out.text += line;
                out.text += ' ';
                out.text += host;
                out.text += '\\';
                out.text += lowerName;
                out.text += kIndexLineEnd;
                walked.end = out.text.size();
            }
            out.entries.push_back(walked);
        }
    }
}

// Walks host folders on a few worker threads, ahead of the writer but never more than a window
// of folders ahead, so that a store of many folders is not held in memory whole. The writer
// takes the folders in listing order, whichever worker finished first. With no workers the
// writer walks each folder itself when it comes to it.
class HostWalkers {
public:
    HostWalkers(const platform::OpenFolder& root, const std::vector<const std::string*>& hosts, const std::atomic<bool>& stopRequest,
                unsigned workers)
        : m_root(root), m_hosts(hosts), m_stop(stopRequest), m_results(hosts.size()),
          m_done(hosts.size(), false), m_window(std::max<std::size_t>(8, 16 * std::size_t{workers})) {
        // A worker that cannot be started leaves its share to the others, or to the writer.
        m_threads.reserve(std::min<std::size_t>(workers, hosts.size()));
        for (unsigned i = 0; i < workers && i < hosts.size(); ++i) {
            std::thread worker;
            if (!TryStartThread(worker, [this] { Work(); }))
                break;
            m_threads.push_back(std::move(worker));
        }
    }
    ~HostWalkers() {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
        }
        m_changed.notify_all();
        for (std::thread& t : m_threads)
            t.join();
    }
    HostWalkers(const HostWalkers&) = delete;
    HostWalkers& operator=(const HostWalkers&) = delete;

    /// The walk of folder `i`; folders are taken in order, each once.
    WalkedHost Take(std::size_t i) {
        if (m_threads.empty()) {
            WalkedHost walked;
            if (!m_ownReader)
                m_ownReader.emplace(kFirstLineBytes);
            WalkHost(m_root, *m_hosts[i], m_stop, *m_ownReader, walked);
            return walked;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_done[i]; });
        WalkedHost walked = std::move(m_results[i]);
        m_taken = i + 1;
        lock.unlock();
        m_changed.notify_all();
        return walked;
    }

private:
    void Work() {
        platform::FirstBytesReader reader(kFirstLineBytes);
        for (;;) {
            std::size_t i;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                m_changed.wait(lock, [&] { return m_quit || m_next >= m_hosts.size() || m_next < m_taken + m_window; });
                if (m_quit || m_next >= m_hosts.size())
                    return;
                i = m_next++;
            }
            WalkedHost walked;
            WalkHost(m_root, *m_hosts[i], m_stop, reader, walked);
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_results[i] = std::move(walked);
                m_done[i] = true;
            }
            m_changed.notify_all();
        }
    }

    const platform::OpenFolder& m_root;
    const std::vector<const std::string*>& m_hosts;
    const std::atomic<bool>& m_stop;
    std::vector<WalkedHost> m_results;
    std::vector<bool> m_done;
    const std::size_t m_window;
    std::size_t m_next = 0;
    std::size_t m_taken = 0;
    bool m_quit = false;
    std::optional<platform::FirstBytesReader> m_ownReader; // the calling thread's, with no workers
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::thread> m_threads;
};

} // namespace

std::string SkippedEntriesNote(std::size_t count) {
    if (count == 0)
        return {};
    const std::string entries = std::to_string(count) + (count == 1 ? " entry" : " entries");
    return " (" + platform::FormatMessageText(resources::kCacheEntriesSkipped, {entries}) + ")";
}

unsigned DefaultRefreshWorkers() {
    // Reading first lines is mostly waiting on the file system; a few workers keep it busy
    // without crowding a small machine.
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores, 1u, 4u);
}

RefreshResult RefreshCacheIndex(std::string_view rootText, CacheProgress& progress,
                                const std::atomic<bool>& stopRequest, std::size_t* skippedCount) {
    return RefreshCacheIndex(rootText, progress, stopRequest, skippedCount, DefaultRefreshWorkers());
}

RefreshResult RefreshCacheIndex(std::string_view rootText, CacheProgress& progress,
                                const std::atomic<bool>& stopRequest, std::size_t* skippedCount, unsigned workers) {
    progress.SetStepSize(2);
    progress.ShowStatusMessage(resources::kIdRefreshStarted, {}, StatusMark::Step);
    std::size_t skipped = 0;
    if (skippedCount)
        *skippedCount = 0;

    const std::string root = NormalizeCacheRoot(rootText);
    // An empty root would put the index into whatever the current directory is.
    const std::string indexPath = root.empty() ? std::string(kIndexFileName) : CacheIndexPath(root);
    // What refreshes killed before they could put their index in place left beside it.
    if (!root.empty())
        platform::TargetFile::RemoveLeftovers(indexPath);
    IndexWriter index(root.empty() ? std::string() : indexPath);
    // The status says it too: "Refresh started" or the last document added would stay otherwise.
    const auto failed = [&] {
        std::string text = FormatCacheMessage(resources::kIdCannotCreateIndex, indexPath);
        if (const std::string cause = index.Cause(); !cause.empty())
            text += " " + cause;
        progress.ShowMessageText(text, platform::Buttons::Ok);
        progress.ShowStatus(text, true);
        progress.Reset();
        return RefreshResult::IndexFailed;
    };
    if (!index.IsOpen())
        return failed();

    const auto stopped = [&] {
        progress.ShowStatusMessage(resources::kIdRefreshInterrupted, {}, StatusMark::Reset);
        index.Append(kStoppedNoteLines);
        index.Close();
        if (skippedCount)
            *skippedCount = skipped;
        return RefreshResult::Stopped;
    };

    bool cutShort = false;
    platform::OpenFolder rootFolder;
    std::vector<platform::FolderEntry> hosts;
    if (!root.empty() && rootFolder.Open(root))
        hosts = ListEntries(rootFolder, true, stopRequest, &cutShort);
    if (cutShort)
        return stopped();

    // The folders the workers walk; the others are passed over below, in listing order.
    std::vector<const std::string*> walked;
    for (const platform::FolderEntry& hostEntry : hosts) {
        if (hostEntry.name[0] != '.' && !HoldsControlCharacter(hostEntry.name))
            walked.push_back(&hostEntry.name);
    }
    {
        HostWalkers walkers(rootFolder, walked, stopRequest, workers);
        std::size_t next = 0;
        for (const platform::FolderEntry& hostEntry : hosts) {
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
            WalkedHost folder = walkers.Take(next++);
            // A worker stops walking a folder only once the request is raised, and it stays
            // raised: the checks below end the refresh where one thread would have.
            progress.Step();

            for (const WalkedEntry& entry : folder.entries) {
                if (stopRequest.load(std::memory_order_relaxed))
                    return stopped();
                const std::string_view text(folder.text);
                switch (entry.kind) {
                case Document::Unreadable:
                    progress.ShowMessage(resources::kIdCannotOpenCacheFile,
                                         root + host + '/' +
                                             std::string(text.substr(entry.begin, entry.end - entry.begin)),
                                         platform::Buttons::Ok);
                    continue;
                case Document::Skipped:
                    ++skipped;
                    continue;
                case Document::Hidden:
                case Document::Empty:
                    continue;
                case Document::Indexed:
                    break;
                }
                progress.ShowStatusMessage(resources::kIdRefreshAdded,
                                           text.substr(entry.begin + entry.lineAt, entry.lineLength), StatusMark::Step);
                index.Append(text.substr(entry.begin, entry.end - entry.begin));
            }
            if (folder.cutShort)
                return stopped();
        }
    }
    rootFolder = platform::OpenFolder();
    if (skippedCount)
        *skippedCount = skipped;

    if (!index.Close())
        return failed();
    progress.ShowStatus(FormatCacheMessage(resources::kIdRefreshEnd) + SkippedEntriesNote(skipped), true);
    progress.Step();
    return RefreshResult::Completed;
}

} // namespace cache
