// A file written on the user's behalf, on Windows: written beside the target and moved into place,
// so that a failed write leaves the old file whole. A device name ("NUL") is written in place. The
// move replaces a link in the target's place rather than its target, whatever the link rule. The
// file beside is named after the writing process ("NAME.new-PID-N"), so that RemoveLeftovers can
// tell what a killed writer left. Paths are UTF-8 and reach the system through its wide calls.

#include "platform/TargetFile.h"
#include "platform/win/WinPathText.h"

#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// The C runtime's number for what the move reported.
int ErrnoOfMove(::DWORD error) {
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return EACCES;
    default:
        return EIO;
    }
}

// Whether process `pid` has ended (or never was): only then is what it left ours to remove.
bool ProcessEnded(::DWORD pid) {
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (process == nullptr)
        return GetLastError() == ERROR_INVALID_PARAMETER;
    ::DWORD code = 0;
    const bool ended = GetExitCodeProcess(process, &code) && code != STILL_ACTIVE;
    CloseHandle(process);
    return ended;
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

bool TargetFile::OpenSystem(const std::string& path, NewFileMode, LinkRule, int* error, std::string* why) {
    m_target = path;
    if (IsDevice(path)) {
        m_fd = _wopen(Wide(path).c_str(), _O_WRONLY | _O_BINARY);
        if (m_fd < 0) {
            *error = errno;
            return false;
        }
        return true;
    }
    if (Wide(path).empty()) {
        *why = "the name is not valid UTF-8";
        return false;
    }
    ::DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        *why = "is a folder";
        return false;
    }
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_temp = path + ".new-" + WriterSuffix(GetCurrentProcessId());
        m_fd = _wopen(Wide(m_temp).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (m_fd < 0 && errno != EEXIST) {
            *error = errno;
            m_temp.clear(); // not ours: the name may be another's file
            return false;
        }
    }
    if (m_fd < 0) {
        *error = EEXIST;
        m_temp.clear();
        return false;
    }
    return true;
}

std::ptrdiff_t TargetFile::WriteSome(std::string_view bytes) {
    return _write(m_fd, bytes.data(), static_cast<unsigned>(bytes.size() > 1u << 20 ? 1u << 20 : bytes.size()));
}

int TargetFile::Settle() {
    return _commit(m_fd) != 0 ? errno : 0; // never unnamed here: the file beside has its name
}

int TargetFile::CloseFile() {
    if (_close(std::exchange(m_fd, -1)) == 0)
        return 0;
    return errno ? errno : EIO;
}

int TargetFile::MoveIntoPlace(std::string* why) {
    if (MoveFileExW(Wide(m_temp).c_str(), Wide(m_target).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    const ::DWORD moveError = GetLastError();
    *why = "cannot be replaced (error " + std::to_string(moveError) + ")";
    return ErrnoOfMove(moveError);
}

void TargetFile::RemoveTemp() {
    DeleteFileW(Wide(m_temp).c_str());
}

void TargetFile::RemoveLeftovers(const std::string& path) {
    const std::string pattern = path + ".new-*";
    const std::size_t slash = path.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string prefix = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".new-";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(pattern).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    std::vector<std::string> dead;
    do {
        if ((found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
            continue;
        std::string name;
        if (!NarrowPath(found.cFileName, &name))
            continue;
        if (name.size() <= prefix.size() || _strnicmp(name.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        const std::uint64_t pid = WriterOf(name.substr(prefix.size()));
        if (pid == 0 || pid > MAXDWORD || pid == GetCurrentProcessId() || !ProcessEnded(static_cast<::DWORD>(pid)))
            continue;
        dead.push_back(folder + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    for (const std::string& file : dead)
        DeleteFileW(Wide(file).c_str());
}

} // namespace platform
