#pragma once
// The installer exports' view of the script's variables: each input is read into a buffer of the
// export's own, sized by the longest value it accepts; each output is set as a whole text.

#include "access/InstallerVariableBlock.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

/// The variable's value, at most `limit` characters (the export's buffer less its NUL).
std::string ReadVariable(const InstallerVariableBlock* block, const char* keyword, std::size_t limit);
/// The variable's value when it has at most `limit` characters; a longer one would be cut where the
/// export reads it, so it is refused with a message naming the keyword: nullopt.
std::optional<std::string> ReadWholeVariable(const InstallerVariableBlock* block, const char* keyword,
                                             std::size_t limit);
/// Sets the variable to `value` (a text stops at an embedded NUL, as the block holds C texts).
void WriteVariable(InstallerVariableBlock* block, const char* keyword, std::string_view value);
/// Sets the variable to the signed decimal text of `value`.
void WriteNumber(InstallerVariableBlock* block, const char* keyword, std::int64_t value);

/// The lines of a list text: each ends at "\r\n", at a bare "\n" (a list written with LF alone) or
/// at the end of the text, without its line end. Blank lines (empty, or spaces only) are left out.
std::vector<std::string_view> ListLines(std::string_view text);

/// Where a line of a list text equal to `line` begins, and its length with its line end. A line
/// ends at "\r\n", at a bare "\n" (a list written with LF alone) or at the end of the text.
struct LinePlace {
    std::size_t start = 0;
    std::size_t length = 0;
};
std::optional<LinePlace> FindWholeLine(std::string_view text, std::string_view line);

/// A numeric input as the platform's `atoi` reads it (optional leading blanks, an optional sign, then
/// digits up to the first other character; empty or non-numeric text counts as 0), or nullopt when
/// its value does not fit 32 bits, where `atoi` would wrap.
std::optional<std::int32_t> NumberValue(std::string_view text);

/// Whether a text holds a control character: a C0 control, DEL, or one of the five bytes the store's
/// code page leaves unassigned, which the platform turns into the C1 controls of the same number.
/// No name, password or list item of the library holds one: a CR or LF would split a list.
bool HoldsControlCharacter(std::string_view text);

/// Appends `line` to a list text, after the line end that its last line lacks ("\r\n", or only "\n"
/// after a CR), as a text taken from a command's output (`$(...)`) ends.
void AppendListLine(std::string* text, std::string_view line);
/// The length `AppendListLine` would give the text.
std::size_t AppendedLength(std::string_view text, std::string_view line);

/// Whether the flag text holds the capital letter `letter`.
inline bool HasFlag(std::string_view flags, char letter) {
    return flags.find(letter) != std::string_view::npos;
}

} // namespace hlp
