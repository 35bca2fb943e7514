#pragma once
// Small text helpers for the single-byte texts the system stores: case folding is ASCII only,
// as the stored names and the platform's comparisons are, except for the list search, which folds
// the letters of Windows-1252.

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

inline char ToLowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

inline std::string ToLowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = ToLowerAscii(c);
    return out;
}

inline int CompareNoCase(std::string_view a, std::string_view b) {
    std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto x = static_cast<unsigned char>(ToLowerAscii(a[i]));
        auto y = static_cast<unsigned char>(ToLowerAscii(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

inline bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

/// A letter of Windows-1252 (stored text) in lower case, as the platform's ANSI case mapping
/// gives it: A-Z, the accented capitals from 0xC0 to 0xDE but the multiplication sign 0xD7, and
/// Š, Œ, Ž, Ÿ (0x8A, 0x8C, 0x8E, 0x9F). Everything else is itself.
inline char ToLowerWindows1252(char c) {
    auto b = static_cast<unsigned char>(c);
    if ((b >= 'A' && b <= 'Z') || (b >= 0xC0 && b <= 0xDE && b != 0xD7))
        return static_cast<char>(b + 0x20);
    switch (b) {
    case 0x8A:
    case 0x8C:
    case 0x8E:
        return static_cast<char>(b + 0x10);
    case 0x9F:
        return static_cast<char>(0xFF);
    default:
        return c;
    }
}

/// Whether `text` begins with `prefix`, letters of Windows-1252 compared without their case (the
/// platform's list search).
inline bool StartsWithNoCaseWindows1252(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (ToLowerWindows1252(text[i]) != ToLowerWindows1252(prefix[i]))
            return false;
    }
    return true;
}

/// The platform's `atoi`: optional leading blanks, an optional sign, then digits; a text without
/// leading digits reads as 0. Overflow wraps to 32 bits rather than being undefined.
inline std::int32_t DecimalValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

/// Fills "%1", "%2", ... by position.
std::string FormatMessageText(std::string_view pattern, std::initializer_list<std::string_view> args);

} // namespace platform
