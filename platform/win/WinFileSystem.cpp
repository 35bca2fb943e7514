// Files and folders on Windows, through the wide calls. Windows has no call that opens a name
// relative to an open folder, so an open folder keeps its path and a handle that lets nobody
// rename or remove it while it is open: its path then stays the folder that was opened. Below
// it, every entry is opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) and a reparse point (a
// link, a junction) is refused, never followed.

#include "platform/FileSystem.h"
#include "platform/OpenFolder.h"
#include "platform/win/WinPathText.h"

#include <windows.h>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <io.h>
#include <utility>

namespace platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

struct FolderState {
    std::wstring path; // ends without a separator unless it is a drive's root
    HANDLE find = INVALID_HANDLE_VALUE;
    WIN32_FIND_DATAW found{};
    bool foundPending = false; // `found` holds the listing's next entry
    bool empty = false;        // the listing has no entry at all (a drive's root)
};

FolderState* StateOf(void* system) {
    return static_cast<FolderState*>(system);
}

bool IsMissingError(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

std::string SystemReason(DWORD error) {
    char* text = nullptr;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string reason = n > 0 && text ? std::string(text, n) : "error " + std::to_string(error);
    if (text)
        LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ' || reason.back() == '.'))
        reason.pop_back();
    return reason;
}

EntryKind KindOfAttributes(DWORD attributes) {
    if (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE))
        return EntryKind::Other;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? EntryKind::Folder : EntryKind::File;
}

/// Opens `path` to look at it, links followed; INVALID_HANDLE_VALUE with GetLastError set.
HANDLE OpenToLookAt(const std::string& path) {
    std::wstring wide;
    if (!WidePath(path, &wide) || wide.empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

/// The path of the entry `name` of an open folder; false for no single name.
bool EntryPath(const void* system, const std::string& name, std::wstring* path) {
    const FolderState* state = StateOf(const_cast<void*>(system));
    std::wstring wide;
    if (!state || name.empty() || name.find_first_of("\\/:") != std::string::npos || !WidePath(name, &wide))
        return false;
    *path = state->path;
    if (path->back() != L'\\' && path->back() != L'/')
        *path += L'\\';
    *path += wide;
    return true;
}

void CloseHandleOf(int fd) {
    if (fd >= 0)
        _close(fd); // closes the handle the number stands for
}

} // namespace

std::FILE* OpenNamedFile(const std::string& path, const char* mode) {
    std::wstring wide;
    if (!WidePath(path, &wide)) {
        errno = EINVAL;
        return nullptr;
    }
    return _wfopen(wide.c_str(), std::wstring(mode, mode + std::char_traits<char>::length(mode)).c_str());
}

PathKind KindOfPath(const std::string& path, std::string* why) {
    HANDLE handle = OpenToLookAt(path);
    BY_HANDLE_FILE_INFORMATION info{};
    DWORD error = ERROR_SUCCESS;
    if (handle == INVALID_HANDLE_VALUE) {
        error = GetLastError();
    } else {
        if (!GetFileInformationByHandle(handle, &info))
            error = GetLastError();
        CloseHandle(handle);
    }
    if (error == ERROR_SUCCESS)
        return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? PathKind::Folder : PathKind::File;
    if (IsMissingError(error) || error == ERROR_INVALID_NAME || error == ERROR_DIRECTORY)
        return PathKind::Missing;
    if (why)
        *why = SystemReason(error);
    return PathKind::Unreachable;
}

bool MakeFolder(const std::string& path) {
    std::wstring wide;
    return WidePath(path, &wide) && !wide.empty() && CreateDirectoryW(wide.c_str(), nullptr);
}

bool MayWriteInto(const std::string& path) {
    // Asking for the rights to add and remove entries checks them against the folder's ACL.
    std::wstring wide;
    if (!WidePath(path, &wide) || wide.empty())
        return false;
    HANDLE handle = CreateFileW(wide.c_str(), FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD, kShareAll,
                                nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info{};
    bool folder = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    CloseHandle(handle);
    return folder;
}

std::optional<std::uint64_t> FreeBytesAt(const std::string& path) {
    std::wstring wide;
    ULARGE_INTEGER available{};
    if (!WidePath(path, &wide) || wide.empty() || !GetDiskFreeSpaceExW(wide.c_str(), &available, nullptr, nullptr))
        return std::nullopt;
    return available.QuadPart;
}

std::optional<std::time_t> LastWriteTime(const std::string& path) {
    HANDLE handle = OpenToLookAt(path);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;
    FILETIME written{};
    bool known = GetFileTime(handle, nullptr, nullptr, &written);
    CloseHandle(handle);
    if (!known)
        return std::nullopt;
    // 100-nanosecond steps since 1601 as seconds since 1970.
    constexpr std::uint64_t kStepsTo1970 = 116444736000000000ull;
    std::uint64_t steps = (std::uint64_t(written.dwHighDateTime) << 32) | written.dwLowDateTime;
    return static_cast<std::time_t>((static_cast<std::int64_t>(steps) - static_cast<std::int64_t>(kStepsTo1970)) /
                                    10000000);
}

void ReadOnlyFile::Close() {
    CloseHandleOf(m_fd);
    m_fd = -1;
}

std::ptrdiff_t ReadOnlyFile::Read(char* buffer, std::size_t size) {
    return _read(m_fd, buffer, static_cast<unsigned>(size > INT_MAX ? INT_MAX : size));
}

std::optional<std::uint64_t> ReadOnlyFile::Size() const {
    LARGE_INTEGER size{};
    if (m_fd < 0 || !GetFileSizeEx(reinterpret_cast<HANDLE>(_get_osfhandle(m_fd)), &size))
        return std::nullopt;
    return static_cast<std::uint64_t>(size.QuadPart);
}

void OpenFolder::Close() {
    if (FolderState* state = StateOf(m_system)) {
        if (state->find != INVALID_HANDLE_VALUE)
            FindClose(state->find);
        delete state;
    }
    CloseHandleOf(m_fd);
    m_system = nullptr;
    m_fd = -1;
}

namespace {

/// Opens the folder `path` (flags say whether a reparse point there is taken as itself); the
/// handle as a descriptor, or -1 with `*missing` telling whether there was no such name.
int OpenFolderHandle(const std::wstring& path, DWORD flags, bool* missing) {
    // No FILE_SHARE_DELETE: while it is open the folder cannot be renamed or removed.
    HANDLE handle = CreateFileW(path.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        *missing = IsMissingError(GetLastError());
        return -1;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(handle, &info) || !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        CloseHandle(handle);
        return -1;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY);
    if (fd < 0)
        CloseHandle(handle);
    return fd;
}

} // namespace

bool OpenFolder::Open(const std::string& path) {
    Close();
    m_missing = false;
    std::wstring wide;
    if (!WidePath(path.empty() ? std::string(".") : path, &wide))
        return false;
    // A last level that is a link is followed here: the handle is then the folder it names.
    m_fd = OpenFolderHandle(wide, 0, &m_missing);
    if (m_fd < 0)
        return false;
    while (wide.size() > 1 && (wide.back() == L'\\' || wide.back() == L'/') && wide[wide.size() - 2] != L':')
        wide.pop_back();
    m_system = new FolderState{std::move(wide)};
    return true;
}

bool OpenFolder::OpenIn(const OpenFolder& parent, const std::string& name) {
    Close();
    m_missing = false;
    std::wstring path;
    if (!EntryPath(parent.m_system, name, &path))
        return false;
    m_fd = OpenFolderHandle(path, FILE_FLAG_OPEN_REPARSE_POINT, &m_missing);
    if (m_fd < 0)
        return false;
    m_system = new FolderState{std::move(path)};
    return true;
}

bool OpenFolder::StartListing() {
    FolderState* state = StateOf(m_system);
    if (!state)
        return false;
    if (state->find != INVALID_HANDLE_VALUE)
        FindClose(state->find);
    state->empty = false;
    state->find = FindFirstFileW((state->path + (state->path.back() == L'\\' ? L"*" : L"\\*")).c_str(), &state->found);
    if (state->find == INVALID_HANDLE_VALUE) {
        // A drive's root has no "." or "..": with nothing in it, there is nothing to list.
        state->empty = GetLastError() == ERROR_FILE_NOT_FOUND;
        return state->empty;
    }
    state->foundPending = true;
    return true;
}

bool OpenFolder::NextEntry(FolderEntry* entry) {
    FolderState* state = StateOf(m_system);
    if (!state || state->empty || state->find == INVALID_HANDLE_VALUE)
        return false;
    if (!state->foundPending && !FindNextFileW(state->find, &state->found))
        return false;
    state->foundPending = false;
    entry->kind = KindOfAttributes(state->found.dwFileAttributes);
    // A name the ANSI code page cannot hold could not be opened by its narrow name: it is listed
    // ('?' in place of what it cannot hold) as something that is neither a file nor a folder.
    if (!NarrowPath(state->found.cFileName, &entry->name))
        entry->kind = EntryKind::Other;
    return true;
}

std::optional<EntryKind> OpenFolder::KindOf(const std::string& name, bool* missing) const {
    if (missing)
        *missing = false;
    std::wstring path;
    if (!EntryPath(m_system, name, &path))
        return std::nullopt;
    // The attributes of the entry itself: a reparse point is not followed.
    DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (missing)
            *missing = IsMissingError(GetLastError());
        return std::nullopt;
    }
    return KindOfAttributes(attributes);
}

ReadOnlyFile OpenFolder::OpenListedFile(const FolderEntry& entry) const {
    return OpenFile(entry.name); // the file's kind comes with its opening here
}

ReadOnlyFile OpenFolder::OpenFile(const std::string& name) const {
    ReadOnlyFile file;
    std::wstring path;
    if (!EntryPath(m_system, name, &path))
        return file;
    HANDLE handle = CreateFileW(path.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return file;
    // The entry may have changed since it was looked at: still only a regular file on a disk
    // (a device name such as "NUL" opens the device).
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileInformationByHandle(handle, &info) ||
        KindOfAttributes(info.dwFileAttributes) != EntryKind::File) {
        CloseHandle(handle);
        return file;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return file;
    }
    file.m_fd = fd;
    return file;
}

bool OpenFolder::RemoveFile(const std::string& name) const {
    std::wstring path;
    if (!EntryPath(m_system, name, &path))
        return false;
    if (DeleteFileW(path.c_str()))
        return true;
    // A link to a folder (a junction among them) is removed as a folder, itself, never its target.
    DWORD attributes = GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
           (attributes & FILE_ATTRIBUTE_DIRECTORY) && RemoveDirectoryW(path.c_str());
}

} // namespace platform
