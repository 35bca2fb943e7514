#pragma once
// The configuration store as this library uses it: the store's operations, except that it never
// creates a key, reads texts into a caller's buffer of a given size, and closes keys without a
// message (`store::SilentConfigKey`). The exports that write run through `RunWritingExport`, so
// that what they write lands together or not at all, and a failure is said.

#include "store/ConfigStore.h"

#include <cstddef>
#include <cstdint>
#include <functional>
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

/// The writes of one export, as the store's operations make them (a text with its terminating zero
/// as REG_SZ, a number as REG_DWORD, a byte block as REG_BINARY). The first write that fails is
/// kept with its cause; every write after it is not made and fails too, so the export can stop.
class ExportWrites {
public:
    bool Dword(platform::HKEY key, std::string_view name, std::uint32_t value);
    bool String(platform::HKEY key, std::string_view name, std::string_view text);
    bool Binary(platform::HKEY key, std::string_view name, const std::vector<std::uint8_t>& bytes);
    /// ERROR_SUCCESS, or the status of the write that failed.
    platform::LONG Status() const { return m_status; }

private:
    bool Set(platform::HKEY key, std::string_view name, platform::DWORD type, const std::uint8_t* data,
             std::size_t size);
    platform::LONG m_status = platform::ERROR_SUCCESS;
};

/// Runs an export that writes the store:
/// - without the configuration root key (a store that was never installed, or a mistyped store
///   path) it says so, naming the store, writes nothing (a missing store stays missing) and
///   returns `failure`;
/// - otherwise `work` runs under one hold of the store, as one transaction: scripts running at the
///   same time wait for each other instead of losing updates, and the export's writes land
///   together or not at all. When a write or the landing fails, nothing of it stays; the message
///   names the store and the cause, and the result is `failure`.
/// On a store that cannot be written at all `work` runs as it is: the keys it would write do not
/// open, so it writes nothing (the host says so once). `work` returns the export's own result.
int RunWritingExport(std::string_view exportName, int failure, const std::function<int(ExportWrites&)>& work);

/// The store's file as messages name it: stored text, '?' for what that cannot hold.
std::string StoreNameForMessages();

} // namespace hlp
