/*
 * Copies text into a new string and turns control characters into visible escapes. Bytes below
 * 0x80 are judged alone. From 0x80 up, SequenceLength decides whether a well-formed UTF-8
 * character starts there, so that a continuation byte in 0x80..0x9F stays part of its character
 * and only a stray one is escaped. Stored text is converted first and then takes the same path.
 */
#include "platform/TerminalText.h"

#include "platform/TextEncoding.h"

namespace platform {
namespace {

void AppendEscaped(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789abcdef";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0xF];
}

/// The length of the well-formed UTF-8 sequence starting at `i`, or 0.
std::size_t SequenceLength(std::string_view text, std::size_t i) {
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char lead = at(i);
    // 0xC0 and 0xC1 could only begin overlong forms and 0xF5 upwards would pass U+10FFFF, so they
    // get 0, as a stray continuation byte does.
    std::size_t n = lead >= 0xC2 && lead <= 0xDF   ? 2
                    : lead >= 0xE0 && lead <= 0xEF ? 3
                    : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                   : 0;
    // Must come before the loop, since `at` checks no bounds: a sequence cut off by the end of the
    // text counts as malformed.
    if (n == 0 || i + n > text.size())
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
    }
    // No overlong forms, surrogates or code points past U+10FFFF.
    unsigned char second = at(i + 1);
    if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) || (lead == 0xF0 && second < 0x90) ||
        (lead == 0xF4 && second > 0x8F))
        return 0;
    return n;
}

} // namespace

std::string TerminalText(std::string_view text, TerminalLayout layout) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F) {
            // A CR counts as a line break only right before an LF; alone it would let later text
            // overwrite the line.
            bool kept = layout == TerminalLayout::Lines &&
                        (byte == '\n' || byte == '\t' || (byte == '\r' && i + 1 < text.size() && text[i + 1] == '\n'));
            if (kept)
                out += static_cast<char>(byte);
            else
                AppendEscaped(out, byte);
            ++i;
        } else if (byte < 0x80) {
            out += static_cast<char>(byte);
            ++i;
        } else if (std::size_t n = SequenceLength(text, i); n > 0) {
            // U+0080..U+009F, the C1 controls, are C2 80..C2 9F.
            bool control = byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
            // An encoded C1 control has both its bytes escaped: C2 9B becomes `\xc2\x9b`.
            for (std::size_t k = 0; k < n; ++k) {
                if (control)
                    AppendEscaped(out, static_cast<unsigned char>(text[i + k]));
                else
                    out += text[i + k];
            }
            i += n;
        } else {
            // A byte outside UTF-8: 0x80..0x9F is a C1 control to a terminal that reads 8-bit text.
            if (byte <= 0x9F)
                AppendEscaped(out, byte);
            else
                out += static_cast<char>(byte);
            ++i;
        }
    }
    return out;
}

std::string StoredTextForTerminal(std::string_view text, TerminalLayout layout) {
    return TerminalText(TerminalFromWindows1252(text), layout);
}

} // namespace platform
