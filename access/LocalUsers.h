#pragma once
// The local user API over the "POP3Config" value under "\POP3" (store/LocalUserRecord.h): the
// gateway's mail-only users, listed with this machine's accounts.

#include "access/InstallerVariableBlock.h"
#include "store/LocalUserRecord.h"

#include <cstddef>
#include <string>

namespace hlp {

/// WiseAddLocalUser holds this many users, the new one included.
constexpr std::size_t kMaxLocalUsers = 1024;
/// The longest "LOCALUSERLIST" text (a 4096-byte buffer).
constexpr std::size_t kMaxUserListText = 4095;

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
