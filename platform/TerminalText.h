#pragma once
// Text from files, the settings store or the gateway, on its way to a terminal. Such text can hold
// anything, and an escape sequence printed as it stands moves the cursor, retitles the window or
// makes a line look like something it is not. Every host prints such text through these functions.

#include <string>
#include <string_view>

namespace platform {

enum class TerminalLayout {
    Item,  ///< one item of a list: every control character is escaped, tabs and line breaks too
    Lines, ///< a text of lines (a message, a statistics page): LF, CR LF and tabs stay as they are
};

/// The text with its control characters written `\xHH` (the escape character as `\x1b`): the C0
/// controls, DEL, and the C1 controls, whether as single bytes or UTF-8 encoded. Other bytes,
/// valid UTF-8 or not, pass unchanged.
std::string TerminalText(std::string_view text, TerminalLayout layout = TerminalLayout::Item);

/// Stored 8-bit text (Windows-1252: the store's values, the gateway's replies) for the terminal:
/// converted to the terminal's encoding first, so that a byte such as 0x80 ('€') is a character and
/// not a control, then escaped as TerminalText does.
std::string StoredTextForTerminal(std::string_view text, TerminalLayout layout = TerminalLayout::Item);

} // namespace platform
