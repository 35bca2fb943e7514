#include "access/HelperStore.h"

#include "platform/Registry.h"

#include <cstring>

namespace hlp {

using namespace platform;

bool HelperReadConfigString(HKEY key, std::string_view name, char* buffer, std::size_t size) {
    if (!buffer || size == 0)
        return false;
    std::vector<std::uint8_t> bytes(size);
    DWORD stored = static_cast<DWORD>(size);
    if (CurrentRegistry().QueryValue(key, name, nullptr, bytes.data(), &stored) != ERROR_SUCCESS)
        return false;
    // A value that fills the buffer without a zero byte keeps room for the terminator.
    std::size_t n = strnlen(reinterpret_cast<const char*>(bytes.data()), stored < size ? stored : size - 1);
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

} // namespace hlp
