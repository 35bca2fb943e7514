// What a target file keeps track of, the same on every platform: what was opened, the first
// failure and its number, and what is discarded when a write does not come through. The backends
// make the system's calls (linux/TargetFile.cpp, win/WinTargetFile.cpp).
#include "platform/TargetFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

namespace platform {
namespace {

// The reason alone: callers name the file themselves.
std::string Reason(int error) {
    return std::strerror(error);
}

std::atomic<unsigned> g_counter{0};

} // namespace

TargetFile::~TargetFile() {
    Discard();
}

void TargetFile::Discard() {
    if (m_fd >= 0)
        CloseFile();
    if (!m_temp.empty())
        RemoveTemp();
    m_temp.clear();
    m_target.clear();
    m_unnamed = false;
    m_errno = 0;
}

bool TargetFile::Open(const std::string& path, NewFileMode mode, std::string* error, LinkRule links) {
    Discard();
    m_lastError = 0;
    int err = 0;
    std::string why;
    if (OpenSystem(path, mode, links, &err, &why))
        return true;
    Discard();
    m_lastError = err;
    if (error)
        *error = why.empty() ? Reason(err) : why;
    return false;
}

bool TargetFile::Write(std::string_view bytes) {
    if (m_fd < 0 || m_errno != 0) {
        if (m_errno == 0)
            m_errno = EBADF;
        return false;
    }
    while (!bytes.empty()) {
        const std::ptrdiff_t n = WriteSome(bytes);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            m_errno = n < 0 && errno != 0 ? errno : EIO;
            m_lastError = m_errno;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TargetFile::Commit(std::string* error) {
    auto fail = [&](int err, const std::string& why = std::string()) {
        Discard();
        m_lastError = err;
        if (error)
            *error = why.empty() ? Reason(err) : why;
        return false;
    };
    if (m_fd < 0)
        return fail(m_errno != 0 ? m_errno : EBADF);
    if (m_errno != 0)
        return fail(m_errno);
    if (m_unnamed || !m_temp.empty()) {
        if (const int err = Settle(); err != 0)
            return fail(err);
    }
    if (const int err = CloseFile(); err != 0)
        return fail(err);
    if (!m_temp.empty()) {
        std::string why;
        if (const int err = MoveIntoPlace(&why); err != 0)
            return fail(err, why);
    }
    m_temp.clear();
    m_target.clear();
    return true;
}

std::string TargetFile::WriterSuffix(std::uint64_t process) {
    return std::to_string(process) + "-" + std::to_string(g_counter++);
}

std::uint64_t TargetFile::WriterOf(std::string_view suffix) {
    const std::size_t dash = suffix.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == suffix.size())
        return 0;
    if (suffix.find_first_not_of("0123456789-") != std::string_view::npos ||
        suffix.find('-', dash + 1) != std::string_view::npos)
        return 0;
    std::uint64_t process = 0;
    const auto [end, ec] = std::from_chars(suffix.data(), suffix.data() + dash, process);
    return ec == std::errc() && end == suffix.data() + dash ? process : 0;
}

} // namespace platform
