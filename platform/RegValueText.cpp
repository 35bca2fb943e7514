#include "platform/RegValueText.h"

#include <cstdio>
#include <iterator>
#include <string_view>

namespace platform {
namespace {

std::string UpperHex(std::span<const std::uint8_t> data) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (std::uint8_t b : data) {
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

} // namespace

std::string RegValueText(DWORD type, std::span<const std::uint8_t> data) {
    std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
    char buf[32];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
        return std::string(bytes.substr(0, bytes.find('\0')));
    case 7: { // REG_MULTI_SZ: the texts up to the empty one, shown joined by "\0"
        std::string out;
        std::size_t start = 0;
        while (start < bytes.size()) {
            std::size_t end = bytes.find('\0', start);
            std::string_view part = bytes.substr(start, end == std::string_view::npos ? end : end - start);
            if (part.empty())
                break;
            if (start > 0)
                out += "\\0";
            out += part;
            if (end == std::string_view::npos)
                break;
            start = end + 1;
        }
        return out;
    }
    case REG_DWORD:
        if (data.size() == 4) {
            std::snprintf(buf, sizeof buf, "0x%x",
                          DWORD{data[0]} | DWORD{data[1]} << 8 | DWORD{data[2]} << 16 | DWORD{data[3]} << 24);
            return buf;
        }
        break;
    case 5: // REG_DWORD_BIG_ENDIAN
        if (data.size() == 4) {
            std::snprintf(buf, sizeof buf, "0x%x",
                          DWORD{data[3]} | DWORD{data[2]} << 8 | DWORD{data[1]} << 16 | DWORD{data[0]} << 24);
            return buf;
        }
        break;
    case 11: // REG_QWORD
        if (data.size() == 8) {
            unsigned long long v = 0;
            for (std::size_t i = 8; i-- > 0;)
                v = v << 8 | data[i];
            std::snprintf(buf, sizeof buf, "0x%llx", v);
            return buf;
        }
        break;
    default:
        break;
    }
    return UpperHex(data);
}

std::string RegTypeName(DWORD type) {
    static constexpr const char* kNames[] = {"REG_NONE",
                                             "REG_SZ",
                                             "REG_EXPAND_SZ",
                                             "REG_BINARY",
                                             "REG_DWORD",
                                             "REG_DWORD_BIG_ENDIAN",
                                             "REG_LINK",
                                             "REG_MULTI_SZ",
                                             "REG_RESOURCE_LIST",
                                             "REG_FULL_RESOURCE_DESCRIPTOR",
                                             "REG_RESOURCE_REQUIREMENTS_LIST",
                                             "REG_QWORD"};
    if (type < std::size(kNames))
        return kNames[type];
    return std::to_string(type);
}

} // namespace platform
