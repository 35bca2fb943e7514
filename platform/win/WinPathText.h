#pragma once
// Paths on Windows: the layers above name files in UTF-8, as the terminal's text is (see
// FileSystemPathFromWindows1252); the system's wide calls take UTF-16.

#include <string>
#include <string_view>

namespace platform {

/// A path in UTF-8 as UTF-16; false when it is no valid UTF-8.
bool WidePath(std::string_view path, std::wstring* wide);

/// A name the system gave, in UTF-8; false when it holds a lone surrogate, which UTF-8 cannot
/// hold (then `*path` holds it with U+FFFD in its place).
bool NarrowPath(std::wstring_view wide, std::string* path);

} // namespace platform
