#pragma once
// A stored value as a person reads it: what `norvo history` prints for a change, and what a
// reader of the store shows without the script library. Numbers in decimal, texts as text
// (escaped as `norvo reg query` escapes them), the binary records of the configuration (the
// resources, groups, address ranges, mail mappings and local users) decoded into their fields,
// the raw bytes only where a value does not decode. Secrets (the dial-up password, the
// passwords of mail mappings and local users) read "********" unless they are asked for.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

struct ValueDescription {
    /// One item a line: a whole number or text value is one line; a record list is one line a
    /// record (a resource, a group, an address range, a mapping line, a user), in stored order,
    /// so that two descriptions compare line by line. Lines are UTF-8 with their control characters
    /// already written `\xHH`, as `reg query` shows stored text: print them through TerminalFromUtf8.
    /// Raw bytes read "hex:0a,1b" ("hex(7):..." for a value of another type than REG_BINARY), as a
    /// registry file of version 4 writes them.
    std::vector<std::string> lines;
    /// The same as one JSON value (an object with the value's kind and its fields, or a list of
    /// them), without a line end, in UTF-8; a list holds one item a line above.
    std::string json;
};

/// `keyPath` is the key below HKEY_LOCAL_MACHINE as the store spells it (for example
/// "Software\\Norvo\\Gateway\\3.0\\Resources"), compared ignoring letter case; `type` is the
/// registry type (REG_SZ, REG_DWORD, REG_BINARY ...).
ValueDescription DescribeValue(std::string_view keyPath, std::string_view valueName, std::uint32_t type,
                               std::span<const std::uint8_t> bytes, bool showSecrets);

} // namespace store
