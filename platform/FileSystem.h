#pragma once
// Files and folders as the layers above see them by path: what a path is, folders made and
// examined. A folder tree is walked through open folders (OpenFolder.h).

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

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

} // namespace platform
