#pragma once
// Texts in the JSON output of the `norvo` commands.

#include <string>
#include <string_view>

namespace platform {

/// A JSON string of UTF-8 text, quotes included: the quote, the backslash and the control
/// characters escaped; other bytes pass through as they are (stored text is converted to UTF-8
/// first, with Utf8FromWindows1252).
std::string JsonString(std::string_view text);

} // namespace platform
