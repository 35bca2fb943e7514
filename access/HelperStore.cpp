#include "access/HelperStore.h"

#include "access/HelperMessages.h"
#include "platform/WriterScope.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"

#include <cstring>

namespace hlp {

using namespace platform;

namespace {

/// Whether the configuration root key exists; when it does not, or cannot be read, the message.
bool ConfigurationInstalled(std::string_view exportName) {
    // The key is opened for reading only and closed at once; this is a test of existence. A
    // missing key and an unreadable store get different messages, since only the first is cured by
    // installing.
    HKEY key = 0;
    LONG status = CurrentRegistry().OpenKey(HKEY_LOCAL_MACHINE, store::ConfigKeyPath(store::kRootSuffix), KEY_READ,
                                            &key);
    if (status == ERROR_SUCCESS) {
        CurrentRegistry().CloseKey(key);
        return true;
    }
    if (status == ERROR_FILE_NOT_FOUND)
        ShowHelperMessage(FormatMessageText(kConfigurationNotInstalled, {exportName, StoreNameForMessages()}));
    else
        ShowHelperMessage(
            FormatMessageText(kStoreNotRead, {exportName, StoreNameForMessages(), RegistryStatusText(status)}));
    return false;
}

} // namespace

bool HelperReadConfigString(HKEY key, std::string_view name, char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return false;
    // Read into a separate block first, so a failed query leaves the caller's buffer untouched.
    std::vector<std::uint8_t> bytes(size);
    DWORD stored = static_cast<DWORD>(size);
    if (CurrentRegistry().QueryValue(key, name, nullptr, bytes.data(), &stored) != ERROR_SUCCESS)
        return false;
    // A value that fills the buffer without a zero byte keeps room for the terminator.
    std::size_t n = strnlen(reinterpret_cast<const char*>(bytes.data()), stored < size ? stored : size - 1);
    // With a size of 256, the stored bytes "abc", zero, "d" give a length of 3, and 256 bytes
    // without a zero give 255, so the last byte is dropped for the terminator.
    std::memcpy(buffer, bytes.data(), n);
    buffer[n] = '\0';
    return true;
}

bool HelperReadConfigString(HKEY key, std::string_view name, std::string* text) {
    char buffer[kTextBufferSize];
    if (!HelperReadConfigString(key, name, buffer, sizeof buffer))
        return false;
    text->assign(buffer);
    return true;
}

// The first failure sticks: later calls return false without reaching the registry, and the status
// keeps the original cause.
bool ExportWrites::Set(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, std::size_t size) {
    if (m_status != ERROR_SUCCESS)
        return false;
    m_status = CurrentRegistry().SetValue(key, name, type, data, static_cast<DWORD>(size));
    return m_status == ERROR_SUCCESS;
}

bool ExportWrites::Dword(HKEY key, std::string_view name, std::uint32_t value) {
    // The lowest byte goes first whatever the machine's own order: 256 is stored as 00 01 00 00.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return Set(key, name, REG_DWORD, bytes, sizeof bytes);
}

bool ExportWrites::String(HKEY key, std::string_view name, std::string_view text) {
    // A view need not end in a zero byte; the copy supplies the one that is stored, so "abc"
    // writes 4 bytes.
    std::string data(text);
    return Set(key, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(data.c_str()), data.size() + 1);
}

bool ExportWrites::Binary(HKEY key, std::string_view name, const std::vector<std::uint8_t>& bytes) {
    return Set(key, name, REG_BINARY, bytes.data(), bytes.size());
}

int RunWritingExport(std::string_view exportName, int failure, const std::function<int(ExportWrites&)>& work) {
    // Checked before the hold, which would make a store that does not exist.
    if (!ConfigurationInstalled(exportName))
        return failure;
    Registry& registry = CurrentRegistry();
    ExportWrites writes;
    if (!registry.Writable()) {
        // A read-only store (its keys do not even open for writing): the work's own refusals
        // stand, and what it would have stored fails the export.
        if (int result = work(writes); result == failure)
            return result;
        LONG status = writes.Status() != ERROR_SUCCESS ? writes.Status() : ERROR_ACCESS_DENIED;
        ShowHelperMessage(
            FormatMessageText(kStoreNotWritten, {exportName, StoreNameForMessages(), RegistryStatusText(status)}));
        return failure;
    }
    // The script's host: `norvo call`, or the program that loaded the library.
    std::string host = ProgramName() == "norvo" ? "norvo call" : ProgramName();
    WriterScope writer("script: " + std::string(exportName) + " (" + host + ")");
    StoreHold hold(registry);
    int result = failure;
    LONG status = registry.Atomically([&] {
        result = work(writes);
        return writes.Status();
    });
    // Ending the hold is what lands the writes.
    LONG landed = hold.End();
    if (status == ERROR_SUCCESS)
        status = landed;
    if (status != ERROR_SUCCESS) {
        ShowHelperMessage(
            FormatMessageText(kStoreNotWritten, {exportName, StoreNameForMessages(), RegistryStatusText(status)}));
        return failure;
    }
    return result;
}

std::string StoreNameForMessages() {
    std::string path = CurrentRegistryPath();
    std::string stored;
    if (Windows1252FromUtf8(path, &stored))
        return stored;
    for (char& c : path) {
        if (static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    return path;
}

} // namespace hlp
