#pragma once
// The configuration store as this library uses it: the store's operations, except that it never
// creates a key, reads texts into a caller's buffer of a given size, and closes keys without a
// message (`store::SilentConfigKey`).

#include "store/ConfigStore.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hlp {

/// Texts of the store are read into buffers of this size wherever this library reads them.
constexpr std::size_t kTextBufferSize = 256;

/// Reads the text stored under `name` into `buffer` (`size` bytes, NUL included): its content up
/// to the first zero byte. False, with the buffer left as it was, when the value is missing or its
/// stored bytes do not fit the buffer.
bool HelperReadConfigString(platform::HKEY key, std::string_view name, char* buffer, std::size_t size);
/// The same into a text of at most kTextBufferSize - 1 characters; `text` is unchanged on failure.
bool HelperReadConfigString(platform::HKEY key, std::string_view name, std::string* text);

} // namespace hlp
