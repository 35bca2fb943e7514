#pragma once
// A registry value's data as one line of text, the way `norvo reg query` shows it, shared by every
// reader that shows stored values to a person. The result is stored (Windows-1252) text, not yet
// escaped for a terminal.

#include "platform/Registry.h"

#include <cstdint>
#include <span>
#include <string>

namespace platform {

/// Texts up to their first zero byte, REG_MULTI_SZ's texts joined by "\0", numbers of their exact
/// size in hex ("0x1f"), and anything else as its bytes in upper-case hex digits ("0A1B").
std::string RegValueText(DWORD type, std::span<const std::uint8_t> data);

/// The type's name as `reg query` shows it ("REG_SZ"), or its number for a type without one.
std::string RegTypeName(DWORD type);

} // namespace platform
