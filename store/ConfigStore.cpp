#include "store/ConfigStore.h"

#include "platform/Presenter.h"
#include "resources/Strings.h"

#include <cstring>

namespace store {

using namespace platform;

// The root path takes 26 characters, so a suffix may have up to 485; at 512 no room is left for
// the terminating zero, and the empty result tells callers to stop.
std::string ConfigKeyPath(std::string_view suffix) {
    std::string path;
    path.reserve(kProductPath.size() + 1 + kConfigVersion.size() + suffix.size());
    path.append(kProductPath).append("\\").append(kConfigVersion).append(suffix);
    if (path.size() >= kPathBufferSize)
        return {};
    return path;
}

bool OpenConfigKey(HKEY* key, REGSAM access, std::string_view suffix) {
    std::string path = ConfigKeyPath(suffix);
    if (path.empty())
        return false;
    return CurrentRegistry().OpenKey(HKEY_LOCAL_MACHINE, path, access, key) == ERROR_SUCCESS;
}

bool CreateConfigKey(std::string_view suffix) {
    std::string path = ConfigKeyPath(suffix);
    if (path.empty())
        return false;
    HKEY key = 0;
    bool created = false;
    if (CurrentRegistry().CreateKey(HKEY_LOCAL_MACHINE, path, resources::kKeyClass, KEY_ALL_ACCESS, &key, &created) !=
        ERROR_SUCCESS)
        return false;
    CloseConfigKey(key);
    return true;
}

bool CloseConfigKey(HKEY key) {
    if (CurrentRegistry().CloseKey(key) == ERROR_SUCCESS)
        return true;
    ShowMessageNumber(resources::kIdCloseFailed);
    return false;
}

bool ReadConfigString(HKEY key, std::string_view name, std::string* text) {
    std::vector<std::uint8_t> bytes;
    if (!ReadConfigBinary(key, name, &bytes))
        return false;
    auto begin = reinterpret_cast<const char*>(bytes.data());
    // strnlen stops at the end of the data, so a value stored without a zero byte is taken whole.
    text->assign(begin, strnlen(begin, bytes.size()));
    return true;
}

std::uint32_t ReadConfigDword(HKEY key, std::string_view name) {
    // Zeroed beforehand, so a value shorter than four bytes reads as if padded with high zero
    // bytes: a single byte 05 gives 5.
    std::uint8_t bytes[4] = {};
    DWORD size = sizeof bytes;
    if (CurrentRegistry().QueryValue(key, name, nullptr, bytes, &size) != ERROR_SUCCESS)
        return kUnreadable;
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

bool WriteConfigDword(HKEY key, std::string_view name, std::uint32_t value) {
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
                                   static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
    return CurrentRegistry().SetValue(key, name, REG_DWORD, bytes, sizeof bytes) == ERROR_SUCCESS;
}

bool WriteConfigString(HKEY key, std::string_view name, std::string_view text) {
    // The copy supplies the zero byte that a string_view need not have; size() + 1 stores it too,
    // so "abc" takes 4 bytes.
    std::string data(text);
    return CurrentRegistry().SetValue(key, name, REG_SZ, reinterpret_cast<const std::uint8_t*>(data.c_str()),
                                      static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

bool ReadConfigBinary(HKEY key, std::string_view name, std::vector<std::uint8_t>* bytes) {
    bytes->resize(kMaxValueBytes);
    // Goes in as the room in the buffer and comes back as the bytes stored, to which the vector is
    // then cut.
    DWORD size = static_cast<DWORD>(kMaxValueBytes);
    if (CurrentRegistry().QueryValue(key, name, nullptr, bytes->data(), &size) != ERROR_SUCCESS) {
        bytes->clear();
        return false;
    }
    bytes->resize(size);
    return true;
}

bool WriteConfigBinary(HKEY key, std::string_view name, const std::vector<std::uint8_t>& bytes) {
    return CurrentRegistry().SetValue(key, name, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size())) ==
           ERROR_SUCCESS;
}

bool CloseConfigKeySilently(HKEY key) {
    return CurrentRegistry().CloseKey(key) == ERROR_SUCCESS;
}

bool WriteConfigFields(HKEY key, std::span<const ConfigField> fields) {
    bool written = true;
    for (const ConfigField& field : fields) {
        // Each write stands left of && so that it runs even when `written` is already false.
        if (const auto* number = std::get_if<std::uint32_t>(&field.value))
            written = WriteConfigDword(key, field.name, *number) && written;
        else
            written = WriteConfigString(key, field.name, std::get<std::string_view>(field.value)) && written;
    }
    return written;
}

} // namespace store
