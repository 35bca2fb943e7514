#pragma once
// Files and folders as the layers above see them: what a path is, folders made and examined, and
// a folder tree walked through open folders. Below an open folder nothing follows a link, so that
// whoever may write into the tree cannot redirect a walk by putting a link in a name's place.

#include "platform/linux/UniqueFd.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// What a path names, links followed.
enum class PathKind {
    Folder,
    File,        ///< anything that is no folder
    Missing,     ///< no such path (or a level of it is no folder)
    Unreachable, ///< it cannot be looked at; PathError says why
};

/// What `path` names; with Unreachable, `*why` (when given) is the system's reason.
PathKind KindOfPath(const std::string& path, std::string* why = nullptr);

/// Makes the one folder `path`; false when it cannot (also when it is there already).
bool MakeFolder(const std::string& path);

/// Whether this user may create and remove entries in the folder `path`.
bool MayWriteInto(const std::string& path);

/// The bytes this user may still write on the file system that holds `path`; nullopt when unknown.
std::optional<std::uint64_t> FreeBytesAt(const std::string& path);

/// When the file `path` was last written (links followed); nullopt when it cannot be looked at.
std::optional<std::time_t> LastWriteTime(const std::string& path);

/// The file `path` a user named, opened as a C stream with `mode` ("rb"): links followed, a device
/// or pipe as well (`/dev/stdin`). Null with errno set when it cannot be opened.
std::FILE* OpenNamedFile(const std::string& path, const char* mode);

/// The type of a folder's entry as it is itself (a link is Other, whatever it points to).
enum class EntryKind : unsigned char {
    Unknown, ///< the listing does not say; KindOf in the folder tells
    File,    ///< a regular file
    Folder,
    Other,
};

struct FolderEntry {
    std::string name;
    EntryKind kind = EntryKind::Unknown;
};

/// A regular file opened for reading.
class ReadOnlyFile {
public:
    ReadOnlyFile() = default;
    explicit operator bool() const { return static_cast<bool>(m_fd); }
    /// Reads at most `size` bytes: the number read, 0 at the end, -1 on an error.
    std::ptrdiff_t Read(char* buffer, std::size_t size);
    /// The file's size in bytes as it is now; nullopt when it cannot be looked at.
    std::optional<std::uint64_t> Size() const;

private:
    friend class OpenFolder;
    UniqueFd m_fd;
};

/// A folder, open. Its entries are listed, looked at and opened by name, never through a link.
class OpenFolder {
public:
    OpenFolder() = default;
    OpenFolder(OpenFolder&& other) noexcept;
    OpenFolder& operator=(OpenFolder&& other) noexcept;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder();

    /// Opens the folder `path` (the current folder when empty); a link as its last level is followed.
    bool Open(const std::string& path);
    /// Opens the folder `name` of `parent`; a link in its place is not followed.
    bool OpenIn(const OpenFolder& parent, const std::string& name);
    explicit operator bool() const { return m_fd >= 0; }
    /// Whether the last Open or OpenIn failed because there was no such name.
    bool WasMissing() const { return m_missing; }

    /// Starts a listing of the entries from the first ("." and ".." included, as the system lists
    /// them); false when the folder cannot be listed.
    bool StartListing();
    /// The next entry of the listing; false at its end.
    bool NextEntry(FolderEntry* entry);

    /// What the entry `name` is, as itself; nullopt when it cannot be looked at, with `*missing`
    /// (when given) telling whether there is no such entry.
    std::optional<EntryKind> KindOf(const std::string& name, bool* missing = nullptr) const;
    /// Opens the regular file `name` for reading; never a link, a device or a pipe.
    ReadOnlyFile OpenFile(const std::string& name) const;
    /// The same for an entry of this folder's listing, taking the kind the listing gave: a walk of
    /// many files asks the system once a file less. An entry changed since it was listed is still
    /// no link (never followed) and no pipe that blocks (opened without waiting); a device cannot
    /// be put in an ordinary user's place.
    ReadOnlyFile OpenListedFile(const FolderEntry& entry) const;
    /// Removes the entry `name` (a file or a link, itself).
    bool RemoveFile(const std::string& name) const;

private:
    friend class FirstBytesReader;
    void Close();

    int m_fd = -1; // a descriptor (on Windows the C runtime's number of the folder's handle)
    // What else the backend keeps: on POSIX the listing stream, made on the first listing, which
    // then owns m_fd; on Windows the folder's path and its listing.
    void* m_system = nullptr;
    bool m_missing = false;
};

/// The first bytes of many files of one open folder, read together. Where the system offers a
/// submission ring (io_uring on Linux), the opening, reading and closing of a batch of files take
/// one system call rather than three a file; elsewhere the files are read one by one. A file is
/// opened as OpenListedFile opens it. One reader serves one thread at a time.
class FirstBytesReader {
public:
    /// `bytesEach`: the most read of each file. `useRing` false reads one by one whatever the
    /// system offers.
    explicit FirstBytesReader(std::size_t bytesEach, bool useRing = true);
    ~FirstBytesReader();
    FirstBytesReader(const FirstBytesReader&) = delete;
    FirstBytesReader& operator=(const FirstBytesReader&) = delete;

    /// Reads the start of each entry of `folder` with one read: `results[i]` is the number of
    /// bytes read (fewer than asked only at the file's end, or on a file system that gives short
    /// reads), 0 for an empty file, -1 for an entry that cannot be opened or read. `entries` and
    /// `results` have the same size, at most Batch().
    void Read(const OpenFolder& folder, std::span<const FolderEntry* const> entries, std::span<std::ptrdiff_t> results);
    /// What was read of entry `i` of the last Read.
    std::string_view Bytes(std::size_t i, std::ptrdiff_t result) const {
        return result > 0 ? std::string_view(m_buffers.data() + i * m_bytesEach, static_cast<std::size_t>(result))
                          : std::string_view();
    }
    /// The most entries one Read takes.
    static constexpr std::size_t Batch() { return 64; }
    /// Whether the files are read through the ring.
    bool Batched() const { return m_ring != nullptr; }

private:
    /// Entry `i` of a batch, read by itself into its place in the buffers.
    void ReadOne(const OpenFolder& folder, std::size_t i, const FolderEntry& entry, std::ptrdiff_t& result);
    void ReadOneByOne(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                      std::span<std::ptrdiff_t> results);

    std::size_t m_bytesEach;
    std::vector<char> m_buffers;
    void* m_ring = nullptr; // the backend's ring, when it has one
};

} // namespace platform
