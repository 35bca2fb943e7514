#pragma once
// The local user API and the "POP3Config" value under "\POP3": the gateway's mail-only users.
//
// "POP3Config" holds the users back to back, each a length byte and the name, a length byte and
// the password (texts without NUL), then one byte 00; an empty list is the single byte 00. Length
// bytes are read as signed.

#include "access/InstallerVariableBlock.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace hlp {

struct LocalMailUser {
    std::string name;     // at most 63 characters
    std::string password; // at most 31 characters
    bool operator==(const LocalMailUser&) const = default;
};

constexpr std::size_t kMaxLocalUserName = 63;
constexpr std::size_t kMaxLocalUserPassword = 31;
/// WiseAddLocalUser holds this many users, the new one included.
constexpr std::size_t kMaxLocalUsers = 1024;
/// The longest "LOCALUSERLIST" text (a 4096-byte buffer).
constexpr std::size_t kMaxUserListText = 4095;

/// The whole users held in a stored value: a length byte of 128 or more, or a user cut short by
/// the end of the value, ends the walk.
std::vector<LocalMailUser> DecodeLocalUsers(std::span<const std::uint8_t> bytes);
/// The stored form, with its terminator byte.
std::vector<std::uint8_t> EncodeLocalUsers(std::span<const LocalMailUser> users);

/// The first batch of this machine's accounts from the accounts library (Windows NT only), each
/// name followed by "\r\n", in the store's text (Windows-1252) as every script variable; the load
/// and look-up failures show their messages. A name that text cannot hold is left out, with a
/// message naming it.
std::string MachineAccountList();

int WiseGetLocalUserList(InstallerVariableBlock* block);
/// 1 when the user is refused after a message, with nothing stored: already listed, an empty name,
/// a control character in the name or password, a name or password too long for the record, a
/// list that is full, or a "LOCALUSERLIST" longer than is read; also when the configuration is not
/// installed or the store could not be written (RunWritingExport). Else 0.
int WiseAddLocalUser(InstallerVariableBlock* block);

} // namespace hlp
