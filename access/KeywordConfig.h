#pragma once
// The installer keyword configuration API: the gateway's main settings as script variables.

#include "access/InstallerVariableBlock.h"

#include <cstdint>
#include <string>

namespace hlp {

/// The dial-up and mail-fetch values the two exports move.
struct DialupSettings {
    std::int32_t pop3DialTime = 0;
    std::int32_t pop3CheckTime = 0;
    std::int32_t rasKeepAlive = 0;
    std::int32_t rasActive = 0;
    std::int32_t rasTimeout = 0;
    std::int32_t rasUseDefault = 0;
    std::string rasConnName; // each at most 255 characters
    std::string rasUserName;
    std::string rasPassword;
    std::string phonebookEntries; // entry names, each followed by "\r\n"; at most 4095 characters
};

/// The phone-book list holds at most this many characters (a 4096-byte buffer).
constexpr std::size_t kMaxPhonebookList = 4095;
/// RasEnumEntriesA is given room for this many entries.
constexpr std::size_t kPhonebookEntryRoom = 32;

/// The names of the system's phone-book entries, one a line, from the dial-up library; empty when
/// the library or one of its six functions is missing, or the listing fails. Whole lines only.
std::string PhonebookEntryList();

/// Sets the "get" variables from the registry. Returns 0.
int WiseGetConfig(InstallerVariableBlock* block);
/// Reads the "set" variables and writes the registry. Returns 0; 1 after a message, with nothing
/// written, when a number overflows or lies outside what the pages accept for its setting (-1
/// stands for a missing value where WiseGetConfig prints it), when a text (a host name, RASUSER,
/// RASPASS, OURRASCONN) is longer than 255 characters or holds a control character, when the
/// configuration is not installed, or when the store could not be written (RunWritingExport).
int WiseSetConfig(InstallerVariableBlock* block);

} // namespace hlp
