// Files and folders on POSIX: the open folders are directory descriptors, their entries reached
// with the *at calls.

#include "platform/FileSystem.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <liburing.h>
#include <new>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

} // namespace

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

PathKind KindOfPath(const std::string& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
    const int error = errno;
    if (error == ENOENT || error == ENOTDIR)
        return PathKind::Missing;
    if (why)
        *why = std::strerror(error);
    return PathKind::Unreachable;
}

bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

bool MayWriteInto(const std::string& path) {
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

std::optional<std::time_t> LastWriteTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_mtime;
}

std::ptrdiff_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(m_fd.Get(), buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::optional<std::uint64_t> ReadOnlyFile::Size() const {
    struct stat info {};
    if (!m_fd || ::fstat(m_fd.Get(), &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

void OpenFolder::Close() {
    if (m_system)
        ::closedir(static_cast<DIR*>(m_system));
    else if (m_fd >= 0)
        ::close(m_fd);
    m_system = nullptr;
    m_fd = -1;
}

bool OpenFolder::Open(const std::string& path) {
    Close();
    m_fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_missing = m_fd < 0 && errno == ENOENT;
    return m_fd >= 0;
}

bool OpenFolder::OpenIn(const OpenFolder& parent, const std::string& name) {
    Close();
    m_fd = parent.m_fd < 0 ? -1 : ::openat(parent.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    m_missing = m_fd < 0 && parent.m_fd >= 0 && errno == ENOENT;
    return m_fd >= 0;
}

bool OpenFolder::StartListing() {
    if (m_fd < 0)
        return false;
    if (m_system) {
        ::rewinddir(static_cast<DIR*>(m_system));
        return true;
    }
    m_system = ::fdopendir(m_fd); // from now on the stream owns the descriptor
    return m_system != nullptr;
}

bool OpenFolder::NextEntry(FolderEntry* entry) {
    if (!m_system)
        return false;
    const dirent* e = ::readdir(static_cast<DIR*>(m_system));
    if (!e)
        return false;
    entry->name = e->d_name;
    switch (e->d_type) {
    case DT_REG:
        entry->kind = EntryKind::File;
        break;
    case DT_DIR:
        entry->kind = EntryKind::Folder;
        break;
    case DT_UNKNOWN:
        entry->kind = EntryKind::Unknown;
        break;
    default:
        entry->kind = EntryKind::Other;
        break;
    }
    return true;
}

std::optional<EntryKind> OpenFolder::KindOf(const std::string& name, bool* missing) const {
    struct stat info {};
    if (m_fd >= 0 && ::fstatat(m_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        if (missing)
            *missing = false;
        return KindOfMode(info.st_mode);
    }
    if (missing)
        *missing = m_fd >= 0 && errno == ENOENT;
    return std::nullopt;
}

ReadOnlyFile OpenFolder::OpenFile(const std::string& name) const {
    ReadOnlyFile file;
    if (m_fd < 0)
        return file;
    UniqueFd fd(::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // The entry may have changed since it was looked at: still only a regular file.
    if (fd && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode))
        file.m_fd = std::move(fd);
    return file;
}

ReadOnlyFile OpenFolder::OpenListedFile(const FolderEntry& entry) const {
    if (entry.kind != EntryKind::File)
        return OpenFile(entry.name);
    ReadOnlyFile file;
    if (m_fd >= 0)
        file.m_fd = UniqueFd(::openat(m_fd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    return file;
}

bool OpenFolder::RemoveFile(const std::string& name) const {
    return m_fd >= 0 && ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

namespace {

constexpr int kListedFileFlags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
// What a completion answers: the request's kind in the high bits, the entry in the low.
constexpr std::uint64_t kReadRequest = std::uint64_t{1} << 32;
constexpr std::uint64_t kEntryMask = 0xFFFFFFFFu;

// Whether the ring opens a file into a slot of its table and reads it from there: a kernel
// older than 5.15 opens an ordinary descriptor instead, and nothing would be read. Tried on the
// root folder, whose read says "a folder" only when the slot holds it.
bool OpensIntoSlots(io_uring* ring) {
    io_uring_sqe* open = io_uring_get_sqe(ring);
    io_uring_prep_openat_direct(open, AT_FDCWD, "/", O_RDONLY | O_DIRECTORY, 0, 0);
    open->flags |= IOSQE_IO_LINK;
    io_uring_sqe_set_data64(open, 0);
    static char byte;
    io_uring_sqe* read = io_uring_get_sqe(ring);
    io_uring_prep_read(read, 0, &byte, 1, 0);
    read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK;
    io_uring_sqe_set_data64(read, 1);
    io_uring_sqe* close = io_uring_get_sqe(ring);
    io_uring_prep_close_direct(close, 0);
    io_uring_sqe_set_data64(close, 2);
    int submitted;
    do
        submitted = io_uring_submit_and_wait(ring, 3);
    while (submitted == -EINTR);
    if (submitted != 3)
        return false;
    int results[3] = {-1, -1, -1};
    for (int answered = 0; answered < 3;) {
        io_uring_cqe* answer = nullptr;
        const int waited = io_uring_wait_cqe(ring, &answer);
        if (waited == -EINTR)
            continue;
        if (waited < 0)
            return false;
        const std::uint64_t which = io_uring_cqe_get_data64(answer);
        if (which < 3)
            results[which] = answer->res;
        io_uring_cqe_seen(ring, answer);
        ++answered;
    }
    if (results[0] > 0)
        ::close(results[0]); // an ordinary descriptor: slots are not known here
    return results[0] == 0 && results[1] == -EISDIR && results[2] == 0;
}

} // namespace

FirstBytesReader::FirstBytesReader(std::size_t bytesEach, bool useRing)
    : m_bytesEach(bytesEach), m_buffers(bytesEach * Batch()) {
    if (!useRing)
        return;
    auto* ring = new (std::nothrow) io_uring{};
    if (ring == nullptr)
        return;
    // Three requests a file: open into a slot of the ring's own table of files, read, close. A
    // system without the ring, or that refuses it to this process, reads one by one.
    if (io_uring_queue_init(static_cast<unsigned>(4 * Batch()), ring, 0) != 0) {
        delete ring;
        return;
    }
    if (io_uring_register_files_sparse(ring, static_cast<unsigned>(Batch())) != 0 || !OpensIntoSlots(ring)) {
        io_uring_queue_exit(ring);
        delete ring;
        return;
    }
    m_ring = ring;
}

FirstBytesReader::~FirstBytesReader() {
    if (auto* ring = static_cast<io_uring*>(m_ring)) {
        io_uring_queue_exit(ring);
        delete ring;
    }
}

void FirstBytesReader::Read(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                            std::span<std::ptrdiff_t> results) {
    auto* ring = static_cast<io_uring*>(m_ring);
    if (ring == nullptr || folder.m_fd < 0)
        return ReadOneByOne(folder, entries, results);
    unsigned requests = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        results[i] = -1;
        if (entries[i]->kind != EntryKind::File)
            continue; // its kind is looked at when it is opened, below
        const auto slot = static_cast<unsigned>(i);
        io_uring_sqe* open = io_uring_get_sqe(ring);
        io_uring_prep_openat_direct(open, folder.m_fd, entries[i]->name.c_str(), kListedFileFlags, 0, slot);
        open->flags |= IOSQE_IO_LINK; // no file opened: nothing read
        io_uring_sqe_set_data64(open, i);
        io_uring_sqe* read = io_uring_get_sqe(ring);
        io_uring_prep_read(read, static_cast<int>(slot), m_buffers.data() + i * m_bytesEach,
                           static_cast<unsigned>(m_bytesEach), 0);
        read->flags |= IOSQE_FIXED_FILE | IOSQE_IO_HARDLINK; // closed however the read went
        io_uring_sqe_set_data64(read, kReadRequest | i);
        io_uring_sqe* close = io_uring_get_sqe(ring);
        io_uring_prep_close_direct(close, slot);
        io_uring_sqe_set_data64(close, i);
        requests += 3;
    }
    std::vector<std::size_t> again; // reads the ring would not wait for
    unsigned answered = 0;
    bool failed = false;
    if (requests > 0) {
        int submitted;
        do
            submitted = io_uring_submit_and_wait(ring, requests);
        while (submitted == -EINTR);
        failed = submitted != static_cast<int>(requests); // what was left out would never be answered
    }
    while (!failed && answered < requests) {
        io_uring_cqe* answer = nullptr;
        const int waited = io_uring_wait_cqe(ring, &answer);
        if (waited == -EINTR)
            continue;
        if (waited < 0) {
            failed = true;
            break;
        }
        const std::uint64_t data = io_uring_cqe_get_data64(answer);
        if ((data & kReadRequest) != 0) {
            const std::size_t i = data & kEntryMask;
            results[i] = answer->res >= 0 ? answer->res : -1;
            if (answer->res == -EAGAIN)
                again.push_back(i);
        }
        io_uring_cqe_seen(ring, answer);
        ++answered;
    }
    if (failed) {
        // The ring is given up for good, with whatever it still holds; this batch and the
        // next are read one by one.
        io_uring_queue_exit(ring);
        delete ring;
        m_ring = nullptr;
        return ReadOneByOne(folder, entries, results);
    }
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->kind != EntryKind::File)
            ReadOne(folder, i, *entries[i], results[i]);
    }
    for (std::size_t i : again)
        ReadOne(folder, i, *entries[i], results[i]);
}

} // namespace platform
