// Conversions between stored text (Windows-1252) and Unicode, through iconv.

#include "platform/TextEncoding.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

namespace platform {
using detail::IsAscii;

namespace {

constexpr char kWindows1252[] = "WINDOWS-1252";
constexpr char kUtf8[] = "UTF-8";

/// Windows-1252 leaves 0x81, 0x8D, 0x8F, 0x90 and 0x9D unassigned; iconv refuses them, the
/// platform maps each to the control character of the same number. So do we, both ways.
bool IsUnassigned1252(std::uint32_t c) {
    return c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
}

/// One iconv conversion descriptor for the length of one conversion.
class Iconv {
public:
    Iconv(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    ~Iconv() {
        if (Ok())
            iconv_close(m_cd);
    }
    bool Ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    /// Converts all of `in`, appending to `out`. At a sequence iconv cannot convert, `onFault`
    /// (offset, out) may append a replacement and returns how many input bytes to skip; 0 stops
    /// the conversion with false.
    template <typename OnFault> bool Run(std::string_view in, std::string* out, OnFault onFault) {
        if (!Ok())
            return false;
        char buffer[512];
        char* inPtr = const_cast<char*>(in.data());
        std::size_t inLeft = in.size();
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        for (;;) {
            char* outPtr = buffer;
            std::size_t outLeft = sizeof buffer;
            bool flushing = inLeft == 0; // the last call writes any pending shift sequence
            std::size_t rc = flushing ? iconv(m_cd, nullptr, nullptr, &outPtr, &outLeft)
                                      : iconv(m_cd, &inPtr, &inLeft, &outPtr, &outLeft);
            int err = rc == static_cast<std::size_t>(-1) ? errno : 0;
            out->append(buffer, static_cast<std::size_t>(outPtr - buffer));
            if (err == E2BIG)
                continue;
            if (err == EILSEQ || err == EINVAL) {
                std::size_t skip = onFault(in.size() - inLeft, out);
                if (skip == 0 || skip > inLeft)
                    return false;
                inPtr += skip;
                inLeft -= skip;
                iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            if (err != 0)
                return false;
            if (flushing)
                return true;
        }
    }

    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

/// The character at the front of UTF-8 text and its length in bytes; kInvalid (length 1) when the
/// bytes there are no valid UTF-8. Decoded by iconv, which knows every rule of validity.
char32_t FirstCharacter(std::string_view utf8, std::size_t* length) {
    *length = 1;
    Iconv toUtf32("UTF-32LE", kUtf8);
    if (!toUtf32.Ok() || utf8.empty())
        return UnstorableText::kInvalid;
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size() < 4 ? utf8.size() : 4;
    std::size_t inStart = inLeft;
    unsigned char buffer[4];
    char* out = reinterpret_cast<char*>(buffer);
    std::size_t outLeft = sizeof buffer;
    iconv(toUtf32.Get(), &in, &inLeft, &out, &outLeft);
    if (outLeft != 0)
        return UnstorableText::kInvalid; // nothing converted
    *length = inStart - inLeft;
    return char32_t{buffer[0]} | char32_t{buffer[1]} << 8 | char32_t{buffer[2]} << 16 | char32_t{buffer[3]} << 24;
}

/// The character set of the user's locale, without changing the process's locale.
std::string LocaleCodeset() {
    locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (locale == static_cast<locale_t>(0))
        return kUtf8;
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII")
        return kUtf8;
    return codeset;
}

bool IsUtf8Name(std::string_view name) {
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

/// UTF-8 in another character set; '?' for what it cannot hold.
std::string FromUtf8Replacing(std::string_view utf8, const std::string& encoding) {
    std::string out;
    Iconv convert(encoding.c_str(), kUtf8);
    bool ok = convert.Run(utf8, &out, [&](std::size_t offset, std::string* o) {
        std::size_t length = 1;
        FirstCharacter(utf8.substr(offset), &length);
        *o += '?';
        return length;
    });
    return ok ? out : std::string(utf8);
}

} // namespace

std::string Utf8FromWindows1252(std::string_view stored) {
    if (IsAscii(stored))
        return std::string(stored);
    std::string out;
    out.reserve(stored.size());
    Iconv convert(kUtf8, kWindows1252);
    bool ok = convert.Run(stored, &out, [&](std::size_t offset, std::string* o) {
        // Only the unassigned bytes fail; they and anything else become the same-numbered character.
        detail::AppendUtf8(static_cast<unsigned char>(stored[offset]), o);
        return std::size_t{1};
    });
    if (!ok) { // no iconv for Windows-1252 at all: the Latin-1 reading is the closest
        out.clear();
        for (char c : stored)
            detail::AppendUtf8(static_cast<unsigned char>(c), &out);
    }
    return out;
}

bool Windows1252FromUtf8(std::string_view utf8, std::string* stored, UnstorableText* fault) {
    if (IsAscii(utf8)) {
        *stored = utf8;
        return true;
    }
    std::string out;
    out.reserve(utf8.size());
    UnstorableText found;
    Iconv convert(kWindows1252, kUtf8);
    bool ok = convert.Run(utf8, &out, [&](std::size_t offset, std::string* o) -> std::size_t {
        std::size_t length = 1;
        char32_t c = FirstCharacter(utf8.substr(offset), &length);
        if (c != UnstorableText::kInvalid && IsUnassigned1252(c)) {
            *o += static_cast<char>(c);
            return length;
        }
        found = {offset, length, c};
        return 0;
    });
    if (!ok) {
        if (fault)
            *fault = found;
        return false;
    }
    *stored = std::move(out);
    return true;
}

bool Utf8FromUtf16(std::string_view bytes, bool bigEndian, std::string* utf8, std::size_t* badOffset) {
    std::string out;
    std::size_t bad = bytes.size();
    if (bytes.size() % 2 != 0) {
        if (badOffset)
            *badOffset = bytes.size() - 1;
        return false;
    }
    Iconv convert(kUtf8, bigEndian ? "UTF-16BE" : "UTF-16LE");
    bool ok = convert.Run(bytes, &out, [&](std::size_t offset, std::string*) {
        bad = offset;
        return std::size_t{0};
    });
    if (!ok) {
        if (badOffset)
            *badOffset = bad;
        return false;
    }
    *utf8 = std::move(out);
    return true;
}

const std::string& TerminalEncoding() {
    static const std::string encoding = LocaleCodeset();
    return encoding;
}

bool detail::Utf8FromTerminal(std::string_view argument, std::string* utf8) {
    const std::string& encoding = TerminalEncoding();
    if (IsUtf8Name(encoding)) {
        *utf8 = argument;
        return true;
    }
    Iconv convert(kUtf8, encoding.c_str());
    return convert.Run(argument, utf8, [](std::size_t, std::string*) { return std::size_t{0}; });
}

std::string TerminalFromUtf8(std::string_view utf8) {
    const std::string& encoding = TerminalEncoding();
    if (IsUtf8Name(encoding) || IsAscii(utf8))
        return std::string(utf8);
    return FromUtf8Replacing(utf8, encoding);
}

} // namespace platform
