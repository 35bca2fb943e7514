#pragma once
// The "POP3Config" value under "\POP3": the gateway's mail-only users.
//
// It holds the users back to back, each a length byte and the name, a length byte and the
// password (texts without NUL), then one byte 00; an empty list is the single byte 00. Length
// bytes are read as signed.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline constexpr std::string_view kLocalUsersValue = "POP3Config";

struct LocalMailUser {
    std::string name;     // at most 63 characters
    std::string password; // at most 31 characters
    bool operator==(const LocalMailUser&) const = default;
};

constexpr std::size_t kMaxLocalUserName = 63;
constexpr std::size_t kMaxLocalUserPassword = 31;

/// The whole users held in a stored value: a length byte of 128 or more, or a user cut short by
/// the end of the value, ends the walk.
std::vector<LocalMailUser> DecodeLocalUsers(std::span<const std::uint8_t> bytes);
/// The stored form, with its terminator byte.
std::vector<std::uint8_t> EncodeLocalUsers(std::span<const LocalMailUser> users);

} // namespace store
