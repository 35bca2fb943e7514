// A file written on the user's behalf, on Windows: written beside the target and moved into place,
// so that a failed write leaves the old file whole. A device name ("NUL") is written in place. The
// move replaces a link in the target's place rather than its target, whatever the link rule.

#include "platform/TargetFile.h"
#include "platform/win/WinPathText.h"

#include <windows.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace platform {
namespace {

std::atomic<unsigned> g_counter{0};

std::string Reason(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

/// Sets `*error` when the caller wants the reason.
void Tell(std::string* error, const std::string& why) {
    if (error)
        *error = why;
}

/// The path for the system's wide calls; empty when it is no valid UTF-8 (no file has that name).
std::wstring Wide(const std::string& path) {
    std::wstring wide;
    return WidePath(path, &wide) ? wide : std::wstring();
}

bool IsDevice(const std::string& path) {
    std::string base = path.substr(path.find_last_of("\\/:") + 1);
    for (char& c : base)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    return base == "NUL" || base == "CON";
}

} // namespace

TargetFile::~TargetFile() {
    Discard();
}

void TargetFile::Discard() {
    m_fd.Reset();
    if (!m_temp.empty())
        DeleteFileW(Wide(m_temp).c_str());
    m_temp.clear();
    m_target.clear();
    m_errno = 0;
}

bool TargetFile::Open(const std::string& path, NewFileMode, std::string* error, LinkRule) {
    Discard();
    m_errno = 0;
    m_target = path;
    if (IsDevice(path)) {
        m_fd.Reset(_wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY));
        if (!m_fd) {
            Tell(error, Reason(path, errno));
            return false;
        }
        return true;
    }
    if (Wide(path).empty()) {
        Tell(error, path + ": the name is not valid UTF-8");
        return false;
    }
    ::DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        Tell(error, path + ": is a folder");
        return false;
    }
    for (int attempt = 0; attempt < 100 && !m_fd; ++attempt) {
        m_temp = path + ".new-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(g_counter++);
        m_fd.Reset(_wopen(Wide(m_temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE));
        if (!m_fd && errno != EEXIST) {
            Tell(error, Reason(path, errno));
            m_temp.clear();
            return false;
        }
    }
    if (!m_fd) {
        Tell(error, Reason(path, EEXIST));
        m_temp.clear();
        return false;
    }
    return true;
}

bool TargetFile::Write(std::string_view bytes) {
    if (m_errno != 0 || !m_fd)
        return false;
    while (!bytes.empty()) {
        int n = _write(m_fd.Get(), bytes.data(), static_cast<unsigned>(bytes.size() > 1u << 20 ? 1u << 20 : bytes.size()));
        if (n <= 0) {
            m_errno = errno ? errno : EIO;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool TargetFile::Commit(std::string* error) {
    if (m_errno == 0 && m_fd && !m_temp.empty() && _commit(m_fd.Get()) != 0)
        m_errno = errno;
    if (m_errno == 0 && !m_fd.Close())
        m_errno = errno ? errno : EIO;
    if (m_errno != 0) {
        Tell(error, Reason(m_target, m_errno));
        Discard();
        return false;
    }
    if (!m_temp.empty() &&
        !MoveFileExW(Wide(m_temp).c_str(), Wide(m_target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Tell(error, m_target + ": cannot be replaced (error " + std::to_string(GetLastError()) + ")");
        Discard();
        return false;
    }
    m_temp.clear();
    return true;
}

} // namespace platform
