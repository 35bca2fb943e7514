#pragma once
// The registry editor's text format, so that a settings tree moves to and from the platform's own
// registry editor. Export writes "REGEDIT4" as that editor writes it (CR LF line ends, hex lines
// wrapped near 80 columns); import reads both of its formats, applied as one transaction.

#include "platform/Registry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// One change a registry file asks for, in file order.
struct RegFileChange {
    enum class Kind { CreateKey, DeleteKey, SetValue, DeleteValue };
    Kind kind = Kind::CreateKey;
    /// The line the change stands on (for a continued value, its first line).
    std::size_t line = 0;
    /// Below HKEY_LOCAL_MACHINE; empty for the root itself.
    std::string key;
    /// The value's name; empty for the default value ("@").
    std::string name;
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

struct RegFileError {
    /// 1-based line of the fault; 0 when the fault belongs to no line (the store refused the commit).
    std::size_t line = 0;
    std::string reason;
    /// The store's status when the store refused a change or the commit; ERROR_SUCCESS for a fault
    /// of the file.
    LONG status = ERROR_SUCCESS;
};

/// Reads a registry file: "REGEDIT4" or "Windows Registry Editor Version 5.00", in 8-bit text, in
/// UTF-16 (either byte order, with or without a byte order mark) or in UTF-8 with a byte order mark.
/// 8-bit text is taken byte for byte; Unicode text, and the UTF-16 data of hex(1), hex(2) and hex(7)
/// in a version 5.00 file, become Windows-1252, and a character that has no place there refuses the
/// file. Quoted texts know the escapes \\, \", \r, \n and \0. Only HKEY_LOCAL_MACHINE keys are accepted.
bool ParseRegFile(std::string_view text, std::vector<RegFileChange>* changes, RegFileError* error);

/// Makes the changes in one transaction: all of them land, or none does.
bool ApplyRegFile(Registry& registry, const std::vector<RegFileChange>& changes, RegFileError* error);

/// `ParseRegFile` then `ApplyRegFile`; a malformed file changes nothing.
bool ImportRegFile(Registry& registry, std::string_view text, RegFileError* error);

/// Whether a registry file can carry a key's or a value's name: not one holding a line break (CR or
/// LF). Export refuses such a name, so `reg add`, import and the script library refuse to store one.
bool RegFileCarriesName(std::string_view name);
/// Why the value `name` of the key `subKey` (below HKEY_LOCAL_MACHINE) cannot be exported, as
/// export says it: "cannot export value 'NAME' of KEY: its name holds a line break".
std::string UnexportableValueName(std::string_view subKey, std::string_view name);
/// The same for a key: "cannot export KEY: its name holds a line break".
std::string UnexportableKeyName(std::string_view subKey);

/// Appends the line(s) of one value as export writes them, each ended by CR LF. False (and nothing
/// appended) when the name holds a CR or LF, which the format cannot carry.
bool FormatRegValue(std::string_view name, DWORD type, const std::uint8_t* data, std::size_t size, std::string* out);

/// The whole file for the key `subKey` below HKEY_LOCAL_MACHINE (empty: the root) and its
/// subtree, depth first, values in stored order, key names as stored. On failure returns false
/// with a one-line reason.
bool ExportRegFile(Registry& registry, std::string_view subKey, std::string* text, std::string* error);

/// The key path below HKEY_LOCAL_MACHINE spelled as stored (names compare without case).
LONG StoredKeyPath(Registry& registry, std::string_view subKey, std::string* stored);

/// "HKEY_LOCAL_MACHINE" or "HKEY_LOCAL_MACHINE\" followed by `subKey`.
std::string FullKeyName(std::string_view subKey);

/// A few words for a registry status code, for the tools' messages.
std::string RegistryStatusText(LONG status);

} // namespace platform
