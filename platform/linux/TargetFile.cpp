// The system calls of a target file on POSIX: links followed by hand, the new file unnamed
// (O_TMPFILE) where the file system offers it, put in place by rename.

#include "platform/TargetFile.h"
#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxLinks = 40; // the kernel's own limit on links followed in one lookup

/// The name the links starting at `path` end at: an existing file that is no link, or a name not
/// in use yet (a dangling link's target). Relative link targets count from the link's folder.
bool FollowLinks(std::string path, std::string* end, int* err) {
    for (int hops = 0; hops <= kMaxLinks; ++hops) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) {
            if (errno != ENOENT) {
                *err = errno;
                return false;
            }
            *end = path;
            return true;
        }
        if (!S_ISLNK(info.st_mode)) {
            *end = path;
            return true;
        }
        char target[PATH_MAX];
        ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n < 0) {
            *err = errno;
            return false;
        }
        std::string next(target, static_cast<std::size_t>(n));
        if (next.empty() || next[0] != '/') {
            std::size_t slash = path.rfind('/');
            next = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + next;
        }
        path = std::move(next);
    }
    *err = ELOOP;
    return false;
}

std::string FolderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string BaseOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// The name a new file takes beside `target` while it is not in place: ".NAME." and the writer's
/// suffix, so that RemoveLeftovers knows whose it is.
std::string NameBeside(const std::string& target, const std::string& suffix) {
    return FolderOf(target) + "." + BaseOf(target) + "." + suffix;
}

std::string ProcPathOf(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

/// A file without a name in `folder`, which Commit can link into it: where the file system has
/// unnamed files and /proc names open ones. -1 otherwise.
int OpenUnnamed(const std::string& folder, mode_t mode) {
#ifdef O_TMPFILE
    int fd = open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC | O_NOCTTY, mode);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (stat(ProcPathOf(fd).c_str(), &info) != 0) {
        close(fd);
        return -1;
    }
    return fd;
#else
    (void)folder;
    (void)mode;
    return -1;
#endif
}

} // namespace

bool TargetFile::OpenSystem(const std::string& path, NewFileMode mode, LinkRule links, int* error, std::string* why) {
    // `err` is the system's number for the failure; 0 when `reason` is our own.
    auto fail = [&](const std::string& reason, int err = 0) {
        *error = err;
        *why = reason;
        return false;
    };
    auto failErrno = [&](int err) { return fail(std::string(), err); };
    if (path.empty())
        return failErrno(ENOENT);

    const bool replaceLinks = links == LinkRule::Replace;
    struct stat info {};
    bool exists = (replaceLinks ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) == 0;
    if (!exists && errno != ENOENT)
        return failErrno(errno);
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        // Written in place. Without a reader a FIFO would hold the writer forever: refuse instead.
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (replaceLinks ? O_NOFOLLOW : 0));
        if (fd < 0)
            return errno == ENXIO ? fail("no process reads from this FIFO", ENXIO) : failErrno(errno);
        m_fd = fd;
        // Whatever took the name since it was looked at is not written in place.
        struct stat opened {};
        if (fstat(fd, &opened) != 0)
            return failErrno(errno);
        if (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))
            return fail("is not a file");
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return failErrno(errno);
        m_target = path;
        return true;
    }
    if (exists && S_ISDIR(info.st_mode))
        return fail("is a folder");
    if (exists && S_ISLNK(info.st_mode)) {
        // Only when links are replaced: the new file takes the link's name and nothing of its target.
        exists = false;
    } else if (exists && !S_ISREG(info.st_mode)) {
        return fail(S_ISBLK(info.st_mode) ? "is a block device, not a file" : "is not a file");
    }

    int err = 0;
    if (replaceLinks)
        m_target = path;
    else if (!FollowLinks(path, &m_target, &err))
        return failErrno(err);

    const mode_t newMode = mode == NewFileMode::OwnerOnly ? 0600 : 0666;
    int fd = OpenUnnamed(FolderOf(m_target), newMode);
    m_unnamed = fd >= 0;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temp = NameBeside(m_target, WriterSuffix(static_cast<std::uint64_t>(getpid())));
        fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, newMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        int failure = errno;
        m_temp.clear(); // not ours: the name may be another's file
        return failErrno(failure);
    }
    m_fd = fd;
    if (mode == NewFileMode::OwnerOnly) {
        if (fchmod(fd, 0600) != 0)
            return failErrno(errno);
    } else if (exists) {
        // The replacement keeps what the file was: its mode, and its owner when we may give it.
        if (geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0)
            return failErrno(errno);
        if (fchmod(fd, info.st_mode & 07777) != 0)
            return failErrno(errno);
    }
    return true;
}

std::ptrdiff_t TargetFile::WriteSome(std::string_view bytes) {
    return ::write(m_fd, bytes.data(), bytes.size());
}

int TargetFile::Settle() {
    if (fsync(m_fd) != 0)
        return errno;
    if (!m_unnamed)
        return 0;
    // Whole now: it gets a name beside the target, and the rename puts it in place. The name
    // exists only between the two calls.
    const std::string unnamed = ProcPathOf(m_fd);
    for (int attempt = 0; attempt < 100 && m_temp.empty(); ++attempt) {
        std::string name = NameBeside(m_target, WriterSuffix(static_cast<std::uint64_t>(getpid())));
        if (linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            m_temp = std::move(name);
        else if (errno != EEXIST)
            return errno;
    }
    if (m_temp.empty())
        return EEXIST;
    m_unnamed = false;
    return 0;
}

int TargetFile::CloseFile() {
    return ::close(std::exchange(m_fd, -1)) == 0 ? 0 : errno;
}

int TargetFile::MoveIntoPlace(std::string*) {
    return rename(m_temp.c_str(), m_target.c_str()) == 0 ? 0 : errno;
}

void TargetFile::RemoveTemp() {
    unlink(m_temp.c_str());
}

void TargetFile::RemoveLeftovers(const std::string& path) {
    const std::string folder = FolderOf(path);
    const std::string prefix = "." + BaseOf(path) + ".";
    UniqueFd folderFd(open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folderFd)
        return;
    // The listing gets a descriptor of its own; ours stays for the removals.
    const int listed = dup(folderFd.Get());
    if (listed < 0)
        return;
    DIR* listing = fdopendir(listed);
    if (listing == nullptr) {
        close(listed);
        return;
    }
    std::vector<std::string> dead;
    while (const dirent* entry = readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix)
            continue;
        const std::uint64_t number = WriterOf(name.substr(prefix.size()));
        if (number == 0 || number > static_cast<std::uint64_t>(std::numeric_limits<pid_t>::max()))
            continue;
        const auto writer = static_cast<pid_t>(number);
        // A process of another user answers EPERM: it runs.
        if (writer == getpid() || kill(writer, 0) == 0 || errno != ESRCH)
            continue;
        dead.emplace_back(name);
    }
    closedir(listing);
    for (const std::string& name : dead) {
        struct stat info {};
        // Only a file such a writer made; whatever else took such a name is not ours to remove.
        if (fstatat(folderFd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode))
            unlinkat(folderFd.Get(), name.c_str(), 0);
    }
}

} // namespace platform
