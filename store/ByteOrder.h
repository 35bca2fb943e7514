#pragma once
// Little-endian 32-bit numbers in stored byte blocks, read and written byte by byte so that
// neither alignment nor the host's byte order matters; and the length-prefixed texts of the mail
// records.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace store {

inline std::uint32_t ReadLe32(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

inline void AppendLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 24));
}

/// Reads one text of a length byte and its characters at `*offset`, moving past it. False, with
/// `*offset` unchanged, when the value ends first or the length byte is negative (it is read as
/// signed, so a text holds at most 127 bytes).
inline bool ReadCountedText(std::span<const std::uint8_t> bytes, std::size_t* offset, std::string* text) {
    if (*offset >= bytes.size())
        return false;
    auto n = static_cast<std::int8_t>(bytes[*offset]);
    if (n < 0 || bytes.size() - *offset - 1 < static_cast<std::size_t>(n))
        return false;
    text->assign(reinterpret_cast<const char*>(bytes.data() + *offset + 1), static_cast<std::size_t>(n));
    *offset += 1 + static_cast<std::size_t>(n);
    return true;
}

/// Appends a length byte and the text (the caller keeps it within 255 bytes).
inline void AppendCountedText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

} // namespace store
