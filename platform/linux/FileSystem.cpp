// Files and folders on POSIX: the open folders are directory descriptors, their entries reached
// with the *at calls.

#include "platform/FileSystem.h"
#include "platform/OpenFolder.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {
namespace {

// A symbolic link counts as Other when the mode comes from a call that does not follow links.
EntryKind KindOfMode(mode_t mode) {
    if (S_ISREG(mode))
        return EntryKind::File;
    return S_ISDIR(mode) ? EntryKind::Folder : EntryKind::Other;
}

} // namespace

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
    return std::fopen(path.c_str(), mode);
}

// Links are followed, and whatever exists but is no folder counts as File, devices included. `why`
// is written only for Unreachable.
PathKind KindOfPath(const std::string& path, std::string* why) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? PathKind::Folder : PathKind::File;
    const int error = errno;
    // ENOTDIR means that a parent in the path is no folder, so nothing can exist below it.
    if (error == ENOENT || error == ENOTDIR)
        return PathKind::Missing;
    if (why)
        *why = std::strerror(error);
    return PathKind::Unreachable;
}

// Makes the last folder of the path only, and fails if it exists already. The process's umask
// narrows the mode.
bool MakeFolder(const std::string& path) {
    return ::mkdir(path.c_str(), 0777) == 0;
}

// Creating an entry in a folder takes the right to search it as well as to write to it.
bool MayWriteInto(const std::string& path) {
    return ::access(path.c_str(), W_OK | X_OK) == 0;
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& path) {
    struct statvfs info {};
    if (::statvfs(path.c_str(), &info) != 0)
        return std::nullopt;
    // f_bavail leaves out blocks reserved for the superuser and counts in units of f_frsize: 1000
    // blocks of 4096 bytes give 4096000. Both are widened first, so that the product is made in 64
    // bits.
    return std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize);
}

std::optional<std::time_t> LastWriteTime(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return std::nullopt;
    return info.st_mtime;
}

void ReadOnlyFile::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // Makes a second Close do nothing, rather than close a number the system has since given to
    // another file.
    m_fd = -1;
}

// May return fewer bytes than asked for; 0 is the end of the file and -1 a failure.
std::ptrdiff_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    for (;;) {
        ssize_t n = ::read(m_fd, buffer, size);
        if (n >= 0 || errno != EINTR)
            return n;
    }
}

std::optional<std::uint64_t> ReadOnlyFile::Size() const {
    struct stat info {};
    if (m_fd < 0 || ::fstat(m_fd, &info) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(info.st_size);
}

// Once a listing has started, closedir closes the descriptor too, so just one of the two calls may
// be made.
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
    // An empty path stands for the current folder.
    m_fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    m_missing = m_fd < 0 && errno == ENOENT;
    return m_fd >= 0;
}

bool OpenFolder::OpenIn(const OpenFolder& parent, const std::string& name) {
    Close();
    // Unlike Open, this refuses a symbolic link at `name`, so going down a tree does not follow
    // links out of it.
    m_fd = parent.m_fd < 0 ? -1 : ::openat(parent.m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // errno says something about this name only if openat was called, hence the test of the
    // parent.
    m_missing = m_fd < 0 && parent.m_fd >= 0 && errno == ENOENT;
    return m_fd >= 0;
}

bool OpenFolder::StartListing() {
    if (m_fd < 0)
        return false;
    // A second listing on the same folder starts again from its first entry.
    if (m_system) {
        ::rewinddir(static_cast<DIR*>(m_system));
        return true;
    }
    m_system = ::fdopendir(m_fd); // from now on the stream owns the descriptor
    return m_system != nullptr;
}

// Hands out entries as the system gives them, "." and ".." included. False means the end or an
// error alike.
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
    // Some file systems do not tell the kind while listing; KindOf can find it out.
    case DT_UNKNOWN:
        entry->kind = EntryKind::Unknown;
        break;
    default:
        entry->kind = EntryKind::Other;
        break;
    }
    return true;
}

// Looks at the entry itself, so a link is Other whatever it points to. `missing` tells an absent
// entry from one that could not be looked at.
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
    // O_NONBLOCK keeps the open from waiting on a pipe without a writer, and O_NOCTTY keeps a
    // terminal from becoming the process's own; the check below then turns both away.
    file.m_fd = ::openat(m_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    // The entry may have changed since it was looked at: still only a regular file.
    if (file.m_fd >= 0 && (::fstat(file.m_fd, &info) != 0 || !S_ISREG(info.st_mode)))
        file.Close();
    return file;
}

// Saves the fstat for an entry listed as a regular file; other kinds, Unknown among them, go
// through OpenFile's check.
ReadOnlyFile OpenFolder::OpenListedFile(const FolderEntry& entry) const {
    if (entry.kind != EntryKind::File)
        return OpenFile(entry.name);
    ReadOnlyFile file;
    if (m_fd >= 0)
        file.m_fd = ::openat(m_fd, entry.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    return file;
}

// Without AT_REMOVEDIR a folder is refused; a link is removed itself, not its target.
bool OpenFolder::RemoveFile(const std::string& name) const {
    return m_fd >= 0 && ::unlinkat(m_fd, name.c_str(), 0) == 0;
}

} // namespace platform
