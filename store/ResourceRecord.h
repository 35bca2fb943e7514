#pragma once
// Resources: the protocol services of the gateway, and the byte layout in which a list of them
// is stored (value "Resources", and one value per group, under "\Resources").
//
// A stored list is the records back to back, each a 20-byte header of five little-endian 32-bit
// numbers (kind, from port, to port, time-out, host length L) followed by L bytes: the host text
// and its zero byte. There is no count and no terminator.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

constexpr std::size_t kMaxResources = 256;
constexpr std::size_t kMaxHostTextLength = 255;
constexpr std::size_t kResourceHeaderBytes = 20;

inline constexpr std::string_view kResourcesValue = "Resources";

struct ResourceRecord {
    std::int32_t kind = 0;
    std::int32_t fromPort = 0;
    std::int32_t toPort = 0;
    std::int32_t timeoutSeconds = 0;
    std::int32_t hostLength = 0; // set when the record is written
    std::string hostText;        // at most kMaxHostTextLength characters

    bool operator==(const ResourceRecord&) const = default;
};

/// The stored form of `records`; hostLength is the text's length + 1 whatever the record held.
std::vector<std::uint8_t> EncodeResourceRecords(std::span<const ResourceRecord> records);
/// The stored size of `records`.
std::size_t EncodedResourceSize(std::span<const ResourceRecord> records);

/// Appends the whole records held in `bytes` to `records`, until it holds kMaxResources. A record
/// cut short by the end of the value, or with a length below 1, ends the walk; a host text
/// without its zero byte ends at its length; one longer than 255 characters is cut to 255.
void DecodeResourceRecords(std::span<const std::uint8_t> bytes, std::vector<ResourceRecord>* records);

/// The list a missing "\Resources" key stands for.
std::vector<ResourceRecord> DefaultResourceRecords();

/// A port field's text as a port: its decimal value when not 0, else a TCP and then a UDP
/// service of that name or alias, letter case ignored as the platform's lookup does ("Telnet" is
/// telnet), else "SMTP", "POP3", "FTP" and "HTTP" for a database that lacks them. "0" does not
/// resolve.
std::optional<std::int32_t> ResolvePort(std::string_view text);

} // namespace store
