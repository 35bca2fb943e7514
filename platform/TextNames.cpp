// The parts of the text conversions that need no converter of the system: UTF-8 encoding of one
// character and how a refused character is named.

#include "platform/TextEncoding.h"

#include <cstdio>

namespace platform {

namespace detail {

// The size of `c` picks the length, and each byte after the first carries six bits: 0xE9 gives
// 0xC0 | 3 and 0x80 | 0x29, the bytes C3 A9. Surrogates and values past U+10FFFF are encoded like
// the rest, so a caller that needs valid UTF-8 must keep them out.
void AppendUtf8(char32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xF0 | (c >> 18));
        *out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

} // namespace detail

using detail::AppendUtf8;

std::string CharacterName(char32_t c) {
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(c));
    // Besides characters that would not show, this keeps surrogates and numbers past U+10FFFF away
    // from AppendUtf8. ASCII falls below 0xA0 and is named by number alone.
    bool showable = c >= 0xA0 && c <= 0x10FFFF && !(c >= 0x0300 && c <= 0x036F) && !(c >= 0x2000 && c <= 0x200F) &&
                    !(c >= 0x2028 && c <= 0x202F) && !(c >= 0x2060 && c <= 0x206F) && !(c >= 0xD800 && c <= 0xDFFF) &&
                    !(c >= 0xFE00 && c <= 0xFE0F) && c != 0xFEFF && !(c >= 0xFFF0 && c <= 0xFFFF) && c != 0x00AD;
    if (!showable)
        return number;
    std::string out = "'";
    AppendUtf8(c, &out);
    out += "' (";
    out += number;
    out += ')';
    return out;
}

std::string UnstorableReason(const UnstorableText& fault, std::string_view encoding, bool withCharacter) {
    // Tested first because kInvalid is no character and would otherwise be printed as U+FFFFFFFF.
    if (fault.character == UnstorableText::kInvalid)
        return "the text is not valid " + std::string(encoding);
    char number[16];
    std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(fault.character));
    // With the number alone the sentence is pure ASCII, the same bytes in UTF-8 and Windows-1252.
    return "the character " + (withCharacter ? CharacterName(fault.character) : std::string(number)) +
           " cannot be stored: the settings hold Windows-1252 (Western European) text";
}

} // namespace platform
