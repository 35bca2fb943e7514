#pragma once
// The allowed address API: the ranges of the group "Default Group" as script text. A range line is
// "FROM to TO\r\n" with dotted-quad addresses; three common ranges travel as letters instead.

#include "access/InstallerVariableBlock.h"
#include "store/Groups.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

/// The longest "CONNECTIONS" text: room for the 256 ranges a group holds, at the longest line
/// ("255.255.255.255 to 255.255.255.255\r\n"), so that reading and storing the list back never
/// loses a range.
constexpr std::size_t kMaxConnectionsText = 256 * 36;

using store::DottedQuad;
using store::ParseDottedQuad;
using store::ReadDottedQuad;
/// "%s to %s\r\n".
std::string RangeLine(std::string_view from, std::string_view to);

/// A range line without its line end: the From text up to the first " to ", the To text after it,
/// each a dotted-quad address. nullopt for any other line. A From above its To is kept as it is.
std::optional<store::AddressRange> ReadRangeLine(std::string_view line);

/// The ranges of a "CONNECTIONS" text, one a line (ListLines: "\r\n" or a bare "\n" ends a line,
/// blank lines are skipped); the first `limit` are kept, and `total` (when given) counts them all.
/// When a line is not a range, false with that line in `badLine`.
bool ParseRangeLines(std::string_view text, std::vector<store::AddressRange>* ranges, std::string* badLine,
                     std::size_t limit = store::kMaxRanges, std::size_t* total = nullptr);

/// Removes the first whole line (ended by "\r\n", a bare "\n" or the end of the text) equal to
/// `line`, with its line end. False when no line is equal.
bool RemoveWholeLine(std::string* text, std::string_view line);

/// Appends `line` to `text`, after the line end its last line lacks (AppendListLine), unless the
/// result would be longer than `limit`; then shows a message and returns false.
bool AppendLine(std::string* text, std::string_view line, std::size_t limit);

// Each returns 0, or 1 after a message when it refuses its input: a line of "CONNECTIONS" that is
// not a range, or more ranges than a group holds (nothing is stored), an address or range line that
// is not one, a list that is full, or a "CONNECTIONS" longer than is read (the variable is left
// unchanged). WiseSetAddress also returns 1 after a message when the configuration is not
// installed or the store could not be written (RunWritingExport).
int WiseGetAddress(InstallerVariableBlock* block);
int WiseSetAddress(InstallerVariableBlock* block);
int WiseAddAddress(InstallerVariableBlock* block);
int WiseDeleteAddress(InstallerVariableBlock* block);

} // namespace hlp
