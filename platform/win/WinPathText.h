#pragma once
// Paths on Windows: the layers above name files in the ANSI code page, as the C runtime and the
// terminal do (see FileSystemPathFromWindows1252); the system's wide calls take UTF-16.

#include <string>
#include <string_view>

namespace platform {

/// A path of the ANSI code page as UTF-16; false when it is no valid text there.
bool WidePath(std::string_view path, std::wstring* wide);

/// A name the system gave as a name of the ANSI code page; false when a character has no byte
/// there (then `*path` holds it with '?' in that character's place).
bool NarrowPath(std::wstring_view wide, std::string* path);

} // namespace platform
