#pragma once
// The mail mapping API over the "POP3Check" value under "\POP3" (store/MailMappingRecord.h): the
// "MAPPINGS" text of the scripts, one mapping a line.

#include "access/InstallerVariableBlock.h"
#include "store/MailMappingRecord.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

/// The longest "MAPPINGS" text the exports read or build.
constexpr std::size_t kMaxMappingsText = 16095;

/// "%s <-- %s!%s@%s:%s\r\n" of local user, remote user, password, host and port.
std::string MappingLine(const store::MailMappingEntry& entry);
/// One mapping line without its line end: the local user runs to the first space; the next token
/// (the arrow) is skipped; the remote user runs to the first "!", the password to the last "@"
/// (a password may hold "@"), the host to the next ":" and the port to the end of the line. A part
/// whose separator is missing takes the rest of the line, and the parts after it are empty.
store::MailMappingEntry ParseMappingLine(std::string_view line);
/// The mappings of a "MAPPINGS" text, one a line (ListLines: "\r\n" or a bare "\n" ends a line, a
/// last line without it counts, blank lines are skipped).
std::vector<store::MailMappingEntry> ParseMappingLines(std::string_view text);

// Each returns 0, or 1 after a message when it refuses its input: a control character in a text or
// line, a remote port outside 1 to 65535, more mappings than the stored value holds (nothing is
// stored, or the variable is left unchanged), a list that is full, or a "MAPPINGS" longer than is
// read. WiseSetMappings also returns 1 after a message when the configuration is not installed or
// the store could not be written (RunWritingExport).
int WiseGetMappings(InstallerVariableBlock* block);
int WiseSetMappings(InstallerVariableBlock* block);
int WiseAddMapping(InstallerVariableBlock* block);
int WiseDeleteMapping(InstallerVariableBlock* block);

} // namespace hlp
