// Conversions between stored text (Windows-1252) and Unicode on Windows, through
// MultiByteToWideChar and WideCharToMultiByte. The stored code page is 1252 whatever the
// process's ANSI code page. Terminal text (the arguments and output of `norvo`, paths) is UTF-8,
// whatever the ANSI code page: the arguments come from the wide command line and the console is
// set to show UTF-8 (TerminalSession), paths reach the system through its wide calls, so nothing is
// lost to a code page on the way and the same arguments give the same result as on Linux.

#include "platform/TextEncoding.h"
#include "platform/win/WinPathText.h"

#include <windows.h>

namespace platform {
using detail::IsAscii;

namespace {

constexpr UINT kStoredCodePage = 1252;

/// Bytes of `codePage` as UTF-16; false when `strict` and they are no valid text there.
bool Widen(UINT codePage, std::string_view in, std::wstring* out, bool strict) {
    out->clear();
    if (in.empty())
        return true;
    DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    int n = MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0)
        return false;
    out->resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), out->data(), n) == n;
}

/// UTF-16 in `codePage`. With `exact`, false when a character has no byte sequence of its own
/// there (no best-fit look-alikes); otherwise such a character is written '?'.
bool Narrow(UINT codePage, std::wstring_view in, std::string* out, bool exact) {
    out->clear();
    if (in.empty())
        return true;
    bool utf8 = codePage == CP_UTF8;
    DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr, used);
    if (n <= 0)
        return false;
    out->resize(static_cast<std::size_t>(n));
    n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), out->data(), n, nullptr, used);
    // In UTF-8 only a lone surrogate has no bytes of its own (it became U+FFFD).
    if (utf8 && exact) {
        for (std::size_t i = 0; i < in.size(); ++i) {
            bool high = in[i] >= 0xD800 && in[i] <= 0xDBFF, low = in[i] >= 0xDC00 && in[i] <= 0xDFFF;
            if (high && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] <= 0xDFFF)
                ++i;
            else if (high || low)
                return false;
        }
    }
    return n > 0 && !(exact && usedDefault);
}

/// The character at the front of UTF-8 text and its length; kInvalid (length 1) when the bytes
/// there are no valid UTF-8.
char32_t FirstCharacter(std::string_view utf8, std::size_t* length) {
    *length = 1;
    for (std::size_t n = 1; n <= 4 && n <= utf8.size(); ++n) {
        std::wstring wide;
        if (Widen(CP_UTF8, utf8.substr(0, n), &wide, true) && !wide.empty()) {
            *length = n;
            char32_t c = static_cast<char16_t>(wide[0]);
            if (c >= 0xD800 && c <= 0xDBFF && wide.size() > 1)
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(wide[1]) - 0xDC00);
            return c;
        }
    }
    return UnstorableText::kInvalid;
}

UINT TerminalCodePage() {
    return CP_UTF8;
}

} // namespace

bool WidePath(std::string_view path, std::wstring* wide) {
    return Widen(TerminalCodePage(), path, wide, true);
}

bool NarrowPath(std::wstring_view wide, std::string* path) {
    if (Narrow(TerminalCodePage(), wide, path, true))
        return true;
    Narrow(TerminalCodePage(), wide, path, false);
    return false;
}

std::string Utf8FromWindows1252(std::string_view stored) {
    if (IsAscii(stored))
        return std::string(stored);
    std::wstring wide;
    std::string out;
    Widen(kStoredCodePage, stored, &wide, false);
    Narrow(CP_UTF8, wide, &out, false);
    return out;
}

bool Windows1252FromUtf8(std::string_view utf8, std::string* stored, UnstorableText* fault) {
    if (IsAscii(utf8)) {
        *stored = utf8;
        return true;
    }
    std::wstring wide;
    std::string out;
    if (Widen(CP_UTF8, utf8, &wide, true) && Narrow(kStoredCodePage, wide, &out, true)) {
        *stored = std::move(out);
        return true;
    }
    // Find the character at fault, one at a time.
    for (std::size_t offset = 0; offset < utf8.size();) {
        std::size_t length = 1;
        char32_t c = FirstCharacter(utf8.substr(offset), &length);
        std::wstring one;
        std::string byte;
        if (c == UnstorableText::kInvalid || !Widen(CP_UTF8, utf8.substr(offset, length), &one, true) ||
            !Narrow(kStoredCodePage, one, &byte, true)) {
            if (fault)
                *fault = {offset, length, c};
            return false;
        }
        offset += length;
    }
    if (fault)
        *fault = {};
    return false;
}

bool Utf8FromUtf16(std::string_view bytes, bool bigEndian, std::string* utf8, std::size_t* badOffset) {
    if (bytes.size() % 2 != 0) {
        if (badOffset)
            *badOffset = bytes.size() - 1;
        return false;
    }
    std::wstring wide;
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        wide.push_back(static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a)));
    }
    // An unpaired surrogate has no UTF-8 form.
    for (std::size_t i = 0; i < wide.size(); ++i) {
        wchar_t c = wide[i];
        bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < wide.size() && wide[i + 1] >= 0xDC00 && wide[i + 1] <= 0xDFFF) {
            ++i;
        } else if (high || low) {
            if (badOffset)
                *badOffset = i * 2;
            return false;
        }
    }
    std::string out;
    Narrow(CP_UTF8, wide, &out, false);
    *utf8 = std::move(out);
    return true;
}

const std::string& TerminalEncoding() {
    static const std::string encoding = "CP" + std::to_string(TerminalCodePage());
    return encoding;
}

bool detail::Utf8FromTerminal(std::string_view argument, std::string* utf8) {
    if (IsAscii(argument)) {
        *utf8 = argument;
        return true;
    }
    std::wstring wide;
    return Widen(TerminalCodePage(), argument, &wide, true) && Narrow(CP_UTF8, wide, utf8, false);
}

std::string TerminalFromUtf8(std::string_view utf8) {
    if (IsAscii(utf8))
        return std::string(utf8);
    std::wstring wide;
    std::string out;
    Widen(CP_UTF8, utf8, &wide, false);
    Narrow(TerminalCodePage(), wide, &out, false);
    return out;
}

} // namespace platform
