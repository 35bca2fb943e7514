#pragma once
// The "POP3Check" value under "\POP3": remote POP3 mailboxes whose mail the gateway fetches for
// local users.
//
// It holds the mappings back to back, no count: a length byte and the remote host, the port as a
// little-endian 32-bit number, then a length byte and text each for the remote user, the remote
// password and the local user (texts without NUL). An empty list is the single byte 00. Length
// bytes are read as signed, so each stored text has at most 127 bytes.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline constexpr std::string_view kMailMappingsValue = "POP3Check";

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

/// The whole mappings held in a stored value. A length byte of 128 or more, or a mapping cut
/// short by the end of the value, ends the walk; texts longer than their field are cut to it.
/// `used`, when given, receives how many bytes the whole mappings take.
std::vector<MailMappingEntry> DecodeMailMappings(std::span<const std::uint8_t> bytes, std::size_t* used = nullptr);
/// The stored form of the mappings, each text cut to its field, as many whole mappings as fit
/// 4096 bytes; the single byte 00 when there are none.
std::vector<std::uint8_t> EncodeMailMappings(std::span<const MailMappingEntry> entries);
/// How many bytes the mappings take stored (each text cut to its field), all of them.
std::size_t EncodedMailMappingsSize(std::span<const MailMappingEntry> entries);
/// How many of the mappings, from the first, fit the 4096 bytes of the stored value.
std::size_t MailMappingsThatFit(std::span<const MailMappingEntry> entries);

/// The stored port of a port text: the number of its leading digits (0 without any).
std::uint32_t MappingPortNumber(std::string_view text);
/// Whether a port text is stored as a port from 1 to 65535 (its leading digits, of the part that
/// fits its field).
bool MappingPortInRange(std::string_view text);

} // namespace store
