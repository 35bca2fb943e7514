#pragma once
// The mail mapping API and the "POP3Check" value under "\POP3": remote POP3 mailboxes whose mail
// the gateway fetches for local users.
//
// "POP3Check" holds the mappings back to back, no count: a length byte and the remote host, the
// port as a little-endian 32-bit number, then a length byte and text each for the remote user,
// the remote password and the local user (texts without NUL). An empty list is the single byte 00.
// Length bytes are read as signed, so each stored text has at most 127 bytes.

#include "access/InstallerVariableBlock.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

struct MailMappingEntry {
    std::string remoteHost;     // at most 127 characters survive storing
    std::string remotePort;     // decimal text, at most 15 characters
    std::string remoteUser;     // at most 63
    std::string remotePassword; // at most 31
    std::string localUser;      // at most 63
    bool operator==(const MailMappingEntry&) const = default;
};

constexpr std::size_t kMaxMappingHost = 127;
constexpr std::size_t kMaxMappingPort = 15;
constexpr std::size_t kMaxMappingUser = 63;
constexpr std::size_t kMaxMappingPassword = 31;
constexpr std::size_t kMaxMappingLocalUser = 63;

/// The longest "MAPPINGS" text the exports read or build.
constexpr std::size_t kMaxMappingsText = 16095;

/// The whole mappings held in a stored value. A length byte of 128 or more, or a mapping cut
/// short by the end of the value, ends the walk; texts longer than their field are cut to it.
std::vector<MailMappingEntry> DecodeMailMappings(std::span<const std::uint8_t> bytes);
/// The stored form of the mappings, each text cut to its field, as many whole mappings as fit
/// 4096 bytes; the single byte 00 when there are none.
std::vector<std::uint8_t> EncodeMailMappings(std::span<const MailMappingEntry> entries);
/// How many bytes the mappings take stored (each text cut to its field), all of them.
std::size_t EncodedMailMappingsSize(std::span<const MailMappingEntry> entries);
/// How many of the mappings, from the first, fit the 4096 bytes of the stored value.
std::size_t MailMappingsThatFit(std::span<const MailMappingEntry> entries);

/// "%s <-- %s!%s@%s:%s\r\n" of local user, remote user, password, host and port.
std::string MappingLine(const MailMappingEntry& entry);
/// One mapping line without its line end: the local user runs to the first space; the next token
/// (the arrow) is skipped; the remote user runs to the first "!", the password to the last "@"
/// (a password may hold "@"), the host to the next ":" and the port to the end of the line. A part
/// whose separator is missing takes the rest of the line, and the parts after it are empty.
MailMappingEntry ParseMappingLine(std::string_view line);
/// The mappings of a "MAPPINGS" text, one a line (ListLines: "\r\n" or a bare "\n" ends a line, a
/// last line without it counts, blank lines are skipped).
std::vector<MailMappingEntry> ParseMappingLines(std::string_view text);
/// The stored port of a port text: the number of its leading digits (0 without any).
std::uint32_t MappingPortNumber(std::string_view text);
/// Whether a port text is stored as a port from 1 to 65535 (its leading digits, of the part that
/// fits its field).
bool MappingPortInRange(std::string_view text);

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
