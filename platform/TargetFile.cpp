#include "platform/TargetFile.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

std::string Reason(int err) {
    return std::strerror(err);
}

} // namespace

TargetFile::~TargetFile() {
    Discard();
}

void TargetFile::Discard() {
    m_fd.Reset();
    if (!m_temp.empty())
        unlink(m_temp.c_str());
    m_temp.clear();
    m_target.clear();
    m_errno = 0;
}

bool TargetFile::Open(const std::string& path, NewFileMode mode, std::string* error, LinkRule links) {
    Discard();
    auto fail = [&](const std::string& why) {
        Discard();
        if (error)
            *error = why;
        return false;
    };
    if (path.empty())
        return fail(Reason(ENOENT));

    const bool replaceLinks = links == LinkRule::Replace;
    struct stat info {};
    bool exists = (replaceLinks ? lstat(path.c_str(), &info) : stat(path.c_str(), &info)) == 0;
    if (!exists && errno != ENOENT)
        return fail(Reason(errno));
    if (exists && (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode))) {
        // Written in place. Without a reader a FIFO would hold the writer forever: refuse instead.
        int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (replaceLinks ? O_NOFOLLOW : 0));
        if (fd < 0)
            return fail(errno == ENXIO ? std::string("no process reads from this FIFO") : Reason(errno));
        m_fd.Reset(fd);
        // Whatever took the name since it was looked at is not written in place.
        struct stat opened {};
        if (fstat(fd, &opened) != 0)
            return fail(Reason(errno));
        if (!S_ISCHR(opened.st_mode) && !S_ISFIFO(opened.st_mode))
            return fail("is not a file");
        int flags = fcntl(fd, F_GETFL);
        if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
            return fail(Reason(errno));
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
        return fail(Reason(err));
    std::size_t slash = m_target.rfind('/');
    std::string folder = slash == std::string::npos ? std::string() : m_target.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? m_target : m_target.substr(slash + 1);

    static std::atomic<unsigned> counter{0};
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        m_temp = folder + "." + base + "." + std::to_string(getpid()) + "-" + std::to_string(counter++);
        fd = open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                  mode == NewFileMode::OwnerOnly ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        int why = errno;
        m_temp.clear();
        return fail(Reason(why));
    }
    m_fd.Reset(fd);
    if (mode == NewFileMode::OwnerOnly) {
        if (fchmod(fd, 0600) != 0)
            return fail(Reason(errno));
    } else if (exists) {
        // The replacement keeps what the file was: its mode, and its owner when we may give it.
        if (geteuid() == 0 && fchown(fd, info.st_uid, info.st_gid) != 0)
            return fail(Reason(errno));
        if (fchmod(fd, info.st_mode & 07777) != 0)
            return fail(Reason(errno));
    }
    return true;
}

bool TargetFile::Write(std::string_view bytes) {
    if (!m_fd || m_errno != 0) {
        if (m_errno == 0)
            m_errno = EBADF;
        return false;
    }
    while (!bytes.empty()) {
        ssize_t n = ::write(m_fd.Get(), bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TargetFile::Commit(std::string* error) {
    auto fail = [&](int err) {
        Discard();
        if (error)
            *error = Reason(err);
        return false;
    };
    if (!m_fd)
        return fail(m_errno != 0 ? m_errno : EBADF);
    if (m_errno != 0)
        return fail(m_errno);
    if (!m_temp.empty() && fsync(m_fd.Get()) != 0)
        return fail(errno);
    if (!m_fd.Close())
        return fail(errno);
    if (!m_temp.empty() && rename(m_temp.c_str(), m_target.c_str()) != 0)
        return fail(errno);
    m_temp.clear();
    m_target.clear();
    return true;
}

} // namespace platform
