// Import and export of registry files in the registry editor's text format.

#include "platform/RegFile.h"

#include "platform/Text.h"
#include "platform/TextEncoding.h"

#include <cstdio>

namespace platform {
namespace {

constexpr std::string_view kRootName = "HKEY_LOCAL_MACHINE";
constexpr std::string_view kHeader4 = "REGEDIT4";
constexpr std::string_view kHeader5 = "Windows Registry Editor Version 5.00";
constexpr std::string_view kLineEnd = "\r\n";
// The registry editor breaks a hex line once it has reached this column, after a comma.
constexpr std::size_t kWrapColumn = 77;
// A backslash, the line end and two blanks. FormatRegValue restarts its column count at 2 because
// of those blanks, so the two must change together.
constexpr std::string_view kContinuation = "\\\r\n  ";
constexpr DWORD kRegMultiSz = 7;
constexpr char kHexDigits[] = "0123456789abcdef";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    return s;
}

std::string_view TrimRight(std::string_view s) {
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// Gives -1 for anything that is no hex digit, which lets callers use it both to convert a digit
// and to find where a run of digits ends.
int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Parses 1 to 8 hex digits, the whole of `digits`.
bool ParseHexNumber(std::string_view digits, DWORD* value) {
    // Eight digits fill the 32 bits of a DWORD exactly, so the multiplication below cannot push a
    // digit out at the top.
    if (digits.empty() || digits.size() > 8)
        return false;
    DWORD v = 0;
    for (char c : digits) {
        int d = HexValue(c);
        if (d < 0)
            return false;
        v = v * 16u + static_cast<DWORD>(d);
    }
    *value = v;
    return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

/// Whether `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing past U+10FFFF.
bool IsUtf8(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            ++i;
            continue;
        }
        // The lead byte tells the length: 0xC3 starts two bytes, 0xE2 three. Continuation bytes,
        // 0xC0 and 0xC1 (which could only start overlong forms) and everything from 0xF5 up give 0
        // and are refused.
        std::size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
        if (length == 0 || text.size() - i < length)
            return false;
        auto second = static_cast<unsigned char>(text[i + 1]);
        // Four lead bytes narrow the range of the second byte. E0 80 80 would be an overlong form,
        // ED A0 80 a surrogate, F0 80 80 80 overlong again and F4 90 80 80 past U+10FFFF.
        unsigned char low = (c == 0xE0) ? 0xA0 : (c == 0xF0) ? 0x90 : 0x80;
        unsigned char high = (c == 0xED) ? 0x9F : (c == 0xF4) ? 0x8F : 0xBF;
        if (second < low || second > high)
            return false;
        for (std::size_t k = 2; k < length; ++k) {
            auto next = static_cast<unsigned char>(text[i + k]);
            if (next < 0x80 || next > 0xBF)
                return false;
        }
        i += length;
    }
    return true;
}

/// The reason a key is refused for its depth.
std::string DepthReason(std::string_view subKey) {
    return "the key is " + std::to_string(KeyPathDepth(subKey)) + " levels deep; keys can be at most " +
           std::to_string(kMaxKeyDepth) + " levels below HKEY_LOCAL_MACHINE";
}

/// File text quoted in a message: at most `limit` characters, control and 8-bit bytes as \xNN, so
/// that a hostile file cannot write to the terminal through an error message.
std::string Shown(std::string_view text, std::size_t limit = 40) {
    std::string out;
    // The limit counts bytes of the input, not of the result: 40 control bytes become 160
    // characters, and the dots come on top.
    std::size_t n = text.size() > limit ? limit : text.size();
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the closing zero.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (text.size() > n)
        out += "...";
    return out;
}

// Escapes backslashes and quotes only, so C:\a comes out as "C:\\a". A line break would pass
// through and split the line; FormatRegValue keeps such names and texts away from here.
void AppendQuoted(std::string_view text, std::string* out) {
    *out += '"';
    for (char c : text) {
        if (c == '\\' || c == '"')
            *out += '\\';
        *out += c;
    }
    *out += '"';
}

bool HasLineBreak(std::string_view text) {
    return text.find_first_of("\r\n") != std::string_view::npos;
}

/// Splits the text into lines at LF; a CR before the LF belongs to the line end.
class LineReader {
public:
    explicit LineReader(std::string_view text) : m_text(text) {}

    // Line numbers start at 1 with the first successful call. A final line without LF is still
    // returned, while a text ending in LF yields no extra empty line: "a\r\n" is the one line "a".
    bool Next(std::string_view* line) {
        if (m_pos >= m_text.size())
            return false;
        std::size_t end = m_text.find('\n', m_pos);
        if (end == std::string_view::npos)
            end = m_text.size();
        std::string_view l = m_text.substr(m_pos, end - m_pos);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        // For a last line without LF this lies one past the end, which the >= test at the top
        // allows for.
        m_pos = end + 1;
        ++m_number;
        *line = l;
        return true;
    }
    std::size_t Number() const { return m_number; }

private:
    std::string_view m_text;
    std::size_t m_pos = 0;
    std::size_t m_number = 0;
};

// Turns the file's text into a list of changes, in file order. Run() settles the encoding and the
// header first, then hands each line to ParseSection or ParseValue. They share the current
// section, its key and the line reader, from which ParseHexBytes takes further lines itself. The
// first fault ends the run and can leave earlier changes in the list, so the caller must drop the
// list on failure. The views refer to the caller's text, which must outlive the parser.
class Parser {
public:
    Parser(std::string_view text, std::vector<RegFileChange>* changes, RegFileError* error)
        : m_text(text), m_changes(changes), m_error(error), m_lines(text) {}

    bool Run() {
        if (!Decode())
            return false;

        std::string_view line;
        if (!m_lines.Next(&line))
            return Fail(1, "the file is empty; a registry file begins with REGEDIT4");
        // Blanks after the header are forgiven, blanks before it are not, and its letter case
        // counts.
        line = TrimRight(line);
        if (line == kHeader5)
            m_wide = true;
        else if (line != kHeader4)
            return Fail(1, "not a registry file: the first line must be REGEDIT4");
        // The platform's editor writes version 5.00 in UTF-16; editors elsewhere save it in UTF-8
        // without a byte order mark. 8-bit text that is not valid UTF-8 is taken byte for byte.
        if (m_wide && !m_unicode && IsUtf8(m_text))
            m_unicode = true;

        while (m_lines.Next(&line)) {
            // Indented lines are accepted. Only a key line is also trimmed on the right here;
            // ParseValue deals with what follows a value itself.
            line = TrimLeft(line);
            bool ok = true;
            if (line.empty() || line.front() == ';')
                continue;
            if (line.front() == '[')
                ok = ParseSection(TrimRight(line));
            else if (line.front() == '"' || line.front() == '@')
                ok = ParseValue(line);
            else
                ok = Fail(m_lines.Number(), "unexpected text '" + Shown(line) + "'");
            if (!ok)
                return false;
        }
        return true;
    }

private:
    // None holds before the first key line and after a deleted key, Root after the bare root key.
    // Only Key lets value lines through.
    enum class Section { None, Root, Key };

    /// Finds the file's encoding. UTF-16 shows itself by a byte order mark or by a zero byte in the
    /// header's first characters, UTF-8 by its byte order mark; such files are read as UTF-8 and
    /// their texts converted to stored text. Anything else is 8-bit text, taken byte for byte.
    bool Decode() {
        std::string_view body = m_text;
        bool utf16 = false, bigEndian = false;
        if (body.substr(0, 2) == "\xFF\xFE" || body.substr(0, 2) == "\xFE\xFF") {
            utf16 = true;
            bigEndian = body[0] == '\xFE';
            body.remove_prefix(2);
        } else if (body.size() >= 2 && (body[0] == '\0' || body[1] == '\0')) {
            utf16 = true;
            // The header's first character is ASCII, so the upper half of its UTF-16 unit is zero:
            // R is 00 52 in big-endian order and 52 00 in little-endian order.
            bigEndian = body[0] == '\0';
        } else if (body.substr(0, 3) == "\xEF\xBB\xBF") {
            m_unicode = true;
            body.remove_prefix(3);
        }
        if (utf16) {
            std::size_t bad = 0;
            if (!Utf8FromUtf16(body, bigEndian, &m_decoded, &bad)) {
                // The line of the fault: the lines of the sound text before it, plus one.
                std::string before;
                // Clearing the lowest bit cuts at a whole UTF-16 unit: a fault at byte 7 leaves 6
                // bytes to convert. The text converted here serves only to count line ends.
                Utf8FromUtf16(body.substr(0, bad & ~std::size_t{1}), bigEndian, &before);
                std::size_t line = 1;
                for (char c : before)
                    line += c == '\n';
                return Fail(line, "the file is not valid UTF-16 text");
            }
            m_unicode = true;
            // The view points into the member m_decoded, not into a local string, because the line
            // reader goes on using it after this method has returned. m_decoded must not change
            // from here on.
            body = m_decoded;
        }
        m_lines = LineReader(body);
        return true;
    }

    /// Text of the file as stored text: a Unicode file's is converted to Windows-1252, an 8-bit
    /// file's is taken byte for byte.
    bool StoredText(std::string_view text, std::size_t line, std::string* stored) {
        if (!m_unicode) {
            *stored = text;
            return true;
        }
        // Fails when a character has no place in Windows-1252, so such a text stops the import
        // instead of being stored altered.
        UnstorableText fault;
        if (!Windows1252FromUtf8(text, stored, &fault))
            return Fail(line, UnstorableReason(fault, "UTF-8"));
        return true;
    }

    // Returns false in every case, so that a caller can record the fault and leave in one
    // statement. The error object may be null.
    bool Fail(std::size_t line, std::string reason) {
        if (m_error) {
            m_error->line = line;
            m_error->reason = std::move(reason);
        }
        return false;
    }

    // Copies m_key into the change, so m_key must be set before the call. The reference returned
    // holds only until the next Add, since growing the vector can move its elements.
    RegFileChange& Add(RegFileChange::Kind kind, std::size_t line) {
        RegFileChange& c = m_changes->emplace_back();
        c.kind = kind;
        c.line = line;
        c.key = m_key;
        return c;
    }

    bool ParseSection(std::string_view line) {
        std::size_t number = m_lines.Number();
        // The bracket must be the last character: a comment behind it, as in "[KEY] ; note", makes
        // the line invalid.
        if (line.size() < 2 || line.back() != ']')
            return Fail(number, "a key line must end with ']'");
        std::string stored;
        if (!StoredText(line.substr(1, line.size() - 2), number, &stored))
            return false;
        std::string_view inner = stored;
        // A minus right after the bracket asks for deletion: [-HKEY_LOCAL_MACHINE\A] leaves
        // HKEY_LOCAL_MACHINE\A to be read as the key.
        bool remove = !inner.empty() && inner.front() == '-';
        if (remove)
            inner.remove_prefix(1);
        HKEY root = 0;
        std::string subKey;
        if (!ParseRootedKey(inner, &root, &subKey))
            return Fail(number, "only HKEY_LOCAL_MACHINE keys can be imported, not '" +
                                    Shown(inner.substr(0, inner.find('\\'))) + "'");
        if (!ValidKeyPath(subKey))
            return Fail(number, "invalid key name '" + Shown(inner) + "'");
        // The line-break and depth rules apply only to keys to be created. A key that breaks them
        // can still be named for deletion.
        if (!remove && !RegFileCarriesName(subKey))
            return Fail(number, UnexportableKeyName(subKey));
        if (!remove && KeyPathDepth(subKey) > kMaxKeyDepth)
            return Fail(number, DepthReason(subKey));
        // Set before either Add below, which copies it into the change.
        m_key = subKey;
        if (remove) {
            if (subKey.empty())
                return Fail(number, "the root key HKEY_LOCAL_MACHINE cannot be deleted");
            Add(RegFileChange::Kind::DeleteKey, number);
            // A deleted key can hold nothing, so a value line that follows is refused until
            // another key line comes.
            m_section = Section::None;
        } else if (subKey.empty()) {
            // The root needs no creating, so no change is recorded; the section still counts as
            // one, which lets ParseValue give the fitting message.
            m_section = Section::Root;
        } else {
            Add(RegFileChange::Kind::CreateKey, number);
            m_section = Section::Key;
        }
        return true;
    }

    /// Reads a quoted text from the front of `rest` (which starts at the opening quote), as stored
    /// text, and leaves `rest` after the closing quote. Besides \\ and \" the registry editor writes
    /// \r, \n and \0 for line breaks and zeros in a text.
    bool ParseQuoted(std::string_view* rest, std::string* stored) {
        std::string text;
        std::size_t number = m_lines.Number();
        // Offset 1 skips the opening quote. Escapes are resolved first and the whole text is
        // converted afterwards, at the closing quote, so multi-byte characters reach StoredText in
        // one piece.
        std::string_view s = rest->substr(1);
        for (std::size_t i = 0; i < s.size(); ++i) {
            char c = s[i];
            if (c == '"') {
                *rest = s.substr(i + 1);
                return StoredText(text, number, stored);
            }
            if (c == '\\') {
                // A backslash at the end of the line does not continue a quoted text; it ends in
                // the message about the missing closing quote.
                if (i + 1 >= s.size())
                    break;
                // Stepping over the escaped character keeps an escaped quote from being taken for
                // the closing one.
                char next = s[++i];
                if (next == 'r')
                    c = '\r';
                else if (next == 'n')
                    c = '\n';
                else if (next == '0')
                    c = '\0';
                else if (next == '\\' || next == '"')
                    c = next;
                else
                    return Fail(number, "unknown escape '\\" + Shown(std::string_view(&next, 1)) +
                                            "' in a quoted text (a backslash is written \\\\)");
            }
            text += c;
        }
        return Fail(number, "a quoted text has no closing quote");
    }

    // Only blanks and a comment starting with a semicolon may follow a complete value.
    bool ExpectEnd(std::string_view rest, std::size_t number) {
        rest = TrimLeft(rest);
        if (!rest.empty() && rest.front() != ';')
            return Fail(number, "unexpected text after the value: '" + Shown(rest) + "'");
        return true;
    }

    // Reads the name, then lets the first characters after the equals sign choose the form: a
    // minus, a quoted text, dword: or one of the hex forms. A change may be added before the rest
    // of the line is checked, which is harmless because ParseRegFile discards the whole list on
    // failure.
    bool ParseValue(std::string_view line) {
        std::size_t number = m_lines.Number();
        if (m_section == Section::None)
            return Fail(number, "a value must follow a [KEY] line");
        if (m_section == Section::Root)
            return Fail(number, "the root key HKEY_LOCAL_MACHINE cannot hold values");
        std::string name;
        std::string_view rest = line;
        // The @ stands for the key's unnamed value, so the name stays empty; "" in quotes leads to
        // the same name.
        if (rest.front() == '@') {
            rest.remove_prefix(1);
        } else if (!ParseQuoted(&rest, &name)) {
            return false;
        }
        rest = TrimLeft(rest);
        if (rest.empty() || rest.front() != '=')
            return Fail(number, "'=' expected after the value name");
        rest = TrimLeft(rest.substr(1));

        // Handled before the name rule below, so a value whose name breaks that rule can still be
        // removed.
        if (!rest.empty() && rest.front() == '-') {
            Add(RegFileChange::Kind::DeleteValue, number).name = std::move(name);
            return ExpectEnd(rest.substr(1), number);
        }
        // A name export could not write back is not stored; removing one is the cure.
        if (!RegFileCarriesName(name))
            return Fail(number, UnexportableValueName(m_key, name));
        if (!rest.empty() && rest.front() == '"') {
            std::string text;
            if (!ParseQuoted(&rest, &text))
                return false;
            RegFileChange& c = Add(RegFileChange::Kind::SetValue, number);
            c.name = std::move(name);
            c.type = REG_SZ;
            // The terminating zero is not in the file but belongs to the data: "ab" is stored as
            // 61 62 00.
            c.data.assign(text.begin(), text.end());
            c.data.push_back(0);
            return ExpectEnd(rest, number);
        }
        if (StartsWithNoCase(rest, "dword:")) {
            rest.remove_prefix(6);
            // Counts the run of hex digits, so that a comment may follow: in "dword:1f ; x" it is
            // 2, and ExpectEnd gets the remainder. An empty run or one of nine digits fails in
            // ParseHexNumber.
            std::size_t n = 0;
            while (n < rest.size() && HexValue(rest[n]) >= 0)
                ++n;
            DWORD v = 0;
            if (!ParseHexNumber(rest.substr(0, n), &v))
                return Fail(number, "dword: needs 1 to 8 hex digits");
            RegFileChange& c = Add(RegFileChange::Kind::SetValue, number);
            c.name = std::move(name);
            c.type = REG_DWORD;
            // Lowest byte first, whatever the machine's own order: 12345678 becomes 78 56 34 12.
            c.data = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
            return ExpectEnd(rest.substr(n), number);
        }
        // Plain hex: keeps this type; only the form with a number in parentheses replaces it.
        DWORD type = REG_BINARY;
        if (StartsWithNoCase(rest, "hex:")) {
            rest.remove_prefix(4);
        } else if (StartsWithNoCase(rest, "hex(")) {
            // In "hex(7):" the parenthesis closes at 5, so the type is the one character from 4
            // on, and removing 7 characters leaves the bytes.
            std::size_t close = rest.find(')');
            if (close == std::string_view::npos || !ParseHexNumber(rest.substr(4, close - 4), &type) ||
                rest.substr(close + 1, 1) != ":")
                return Fail(number, "hex(TYPE): needs a type of 1 to 8 hex digits");
            rest.remove_prefix(close + 2);
        } else {
            return Fail(number, "unknown value data '" + Shown(rest) + "'");
        }
        std::vector<std::uint8_t> data;
        // This may consume further lines, so `number`, taken at the start, keeps later messages
        // and the change itself on the value's first line.
        if (!ParseHexBytes(rest, number, &data))
            return false;
        // Files of version 5.00 hold these texts as UTF-16 in any encoding of the file itself.
        if (m_wide && (type == REG_SZ || type == REG_EXPAND_SZ || type == kRegMultiSz)) {
            // UTF-16 units are two bytes, so an odd count cannot be text. The data is read as
            // little-endian even when the file itself is big-endian: 41 00 42 00 becomes 41 42. In
            // a REGEDIT4 file the bytes are kept as they are.
            if (data.size() % 2 != 0)
                return Fail(number, "UTF-16 text of an odd number of bytes");
            std::string utf8, stored;
            UnstorableText fault;
            if (!Utf8FromUtf16(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), false, &utf8))
                return Fail(number, "invalid UTF-16 text (a lone surrogate)");
            if (!Windows1252FromUtf8(utf8, &stored, &fault))
                return Fail(number, UnstorableReason(fault, "UTF-16"));
            data.assign(stored.begin(), stored.end());
        }
        RegFileChange& c = Add(RegFileChange::Kind::SetValue, number);
        c.name = std::move(name);
        c.type = type;
        c.data = std::move(data);
        return true;
    }

    /// Reads comma-separated hex bytes from `rest` and the lines that a trailing backslash joins
    /// to it. A comment line inside the run is skipped; a blank line ends it.
    bool ParseHexBytes(std::string_view rest, std::size_t first, std::vector<std::uint8_t>* data) {
        bool wantByte = false; // after a comma, another byte must come (possibly on the next line)
        std::string_view piece = rest;
        std::size_t number = first;
        for (;;) {
            piece = TrimRight(piece.substr(0, piece.find(';')));
            bool more = !piece.empty() && piece.back() == '\\';
            if (more)
                piece.remove_suffix(1);
            // Takes one token per round, up to the next comma. With nothing but blanks after the
            // prefix the loop does not run, and the value gets empty data.
            while (!TrimLeft(piece).empty()) {
                std::size_t comma = piece.find(',');
                std::string_view token = TrimRight(TrimLeft(piece.substr(0, comma)));
                // One digit is enough for a byte: "7" gives high 0 and low 7, while "1f" gives 1 *
                // 16 + 15 = 31.
                int high = token.size() == 2 ? HexValue(token[0]) : 0;
                // An empty token, as between two commas, must not reach back(); the -1 makes the
                // test below refuse it.
                int low = token.empty() ? -1 : HexValue(token.back());
                if (token.empty() || token.size() > 2 || high < 0 || low < 0)
                    return Fail(number, "invalid hex byte '" + Shown(token) + "'");
                data->push_back(static_cast<std::uint8_t>(high * 16 + low));
                wantByte = comma != std::string_view::npos;
                piece = comma == std::string_view::npos ? std::string_view() : piece.substr(comma + 1);
                if (wantByte && !more && TrimLeft(piece).empty())
                    wantByte = false; // a trailing comma at the very end is tolerated
            }
            if (!more)
                return true;
            std::string_view line;
            // Skips comment lines within the run. They still advance the reader, so the number
            // taken afterwards is that of the line actually used.
            do {
                if (!m_lines.Next(&line))
                    return Fail(first, "the file ends inside a continued value");
                line = TrimLeft(line);
            } while (!line.empty() && line.front() == ';');
            number = m_lines.Number();
            if (line.empty())
                return true;
            // Bytes on both sides of a line end need a comma between them: "01\" followed by "02"
            // is refused. The test for empty data lets a value start on the line after "hex:\".
            if (!wantByte && !data->empty())
                return Fail(number, "',' expected before a continued line");
            piece = line;
        }
    }

    // The file as the caller passed it, byte order mark included; the lines come from m_lines,
    // which Decode points at the text after the mark or at m_decoded.
    std::string_view m_text;
    std::vector<RegFileChange>* m_changes;
    RegFileError* m_error;
    LineReader m_lines;
    std::string m_decoded;  // a UTF-16 file as UTF-8
    bool m_unicode = false; // the file's own text is Unicode (UTF-8 or UTF-16)
    bool m_wide = false;    // version 5.00: hex(1), hex(2) and hex(7) data are UTF-16
    Section m_section = Section::None;
    // The key named by the latest accepted key line, relative to the root.
    std::string m_key;
};

/// A key's full name for a message, whole but printable.
std::string KeyShown(std::string_view subKey) {
    // The largest limit switches the cutting off; control and 8-bit bytes still appear as \xNN.
    return Shown(FullKeyName(subKey), std::string::npos);
}

bool SetError(RegFileError* error, std::size_t line, std::string reason) {
    if (error) {
        error->line = line;
        error->reason = std::move(reason);
    }
    return false;
}

} // namespace

// The format is made of lines, so a name holding CR or LF cannot stand in it. Import and export
// both ask here, which keeps them to the same rule.
bool RegFileCarriesName(std::string_view name) {
    return !HasLineBreak(name);
}

// Both names can hold the very line break complained of, so they go through Shown, which prints it
// as \x0A or \x0D and cuts the value name at 40 bytes.
std::string UnexportableValueName(std::string_view subKey, std::string_view name) {
    return "cannot export value '" + Shown(name) + "' of " + KeyShown(subKey) + ": its name holds a line break";
}

std::string UnexportableKeyName(std::string_view subKey) {
    return "cannot export " + KeyShown(subKey) + ": its name holds a line break";
}

// An empty subkey means the root itself and gets no backslash.
std::string FullKeyName(std::string_view subKey) {
    std::string out(kRootName);
    if (!subKey.empty()) {
        out += '\\';
        out += subKey;
    }
    return out;
}

std::string RegistryStatusText(LONG status) {
    switch (status) {
    case ERROR_SUCCESS:
        return "done";
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_INVALID_HANDLE:
        return "invalid key handle";
    case ERROR_OUTOFMEMORY:
        return "out of memory";
    case ERROR_DISK_FULL:
        return "no space left on the device";
    case ERROR_INVALID_PARAMETER:
        return "invalid name or data";
    case ERROR_MORE_DATA:
        return "more data than the buffer holds";
    case ERROR_BADDB:
        return "the settings store cannot be read or written";
    case ERROR_KEY_DELETED:
        return "the key has been deleted";
    default:
        return "error " + std::to_string(status);
    }
}

// Parses into a list of its own and hands it over only when the whole file is sound, so on failure
// *changes keeps what it held before.
bool ParseRegFile(std::string_view text, std::vector<RegFileChange>* changes, RegFileError* error) {
    std::vector<RegFileChange> parsed;
    if (!Parser(text, &parsed, error).Run())
        return false;
    *changes = std::move(parsed);
    return true;
}

// Carries out the changes in their order inside one Atomically call and stops at the first that
// fails. The order matters: value changes name no handle of their own but act on the key opened by
// the latest CreateKey, as ParseRegFile's section rules arrange.
bool ApplyRegFile(Registry& registry, const std::vector<RegFileChange>& changes, RegFileError* error) {
    RegFileError failure;
    LONG status = registry.Atomically([&]() -> LONG {
        KeyHolder key(registry); // the key of the section being read
        for (const RegFileChange& c : changes) {
            LONG rc = ERROR_SUCCESS;
            switch (c.kind) {
            case RegFileChange::Kind::CreateKey:
                // The holder still has the previous section's key and must give it up before Out()
                // receives the next one.
                key.Close();
                rc = registry.CreateKey(HKEY_LOCAL_MACHINE, c.key, "", KEY_ALL_ACCESS, key.Out(), nullptr);
                if (rc != ERROR_SUCCESS)
                    failure.reason = "cannot create key " + KeyShown(c.key);
                break;
            case RegFileChange::Kind::DeleteKey:
                // The open key may lie inside the tree about to go, so it is released first. No
                // value change can follow before another CreateKey.
                key.Close();
                rc = registry.DeleteTree(HKEY_LOCAL_MACHINE, c.key);
                if (rc == ERROR_FILE_NOT_FOUND)
                    rc = ERROR_SUCCESS; // deleting what is not there is what the file asks for
                if (rc != ERROR_SUCCESS)
                    failure.reason = "cannot delete key " + KeyShown(c.key);
                break;
            case RegFileChange::Kind::SetValue:
                rc = registry.SetValue(key.Get(), c.name, c.type, c.data.data(), static_cast<DWORD>(c.data.size()));
                if (rc != ERROR_SUCCESS)
                    failure.reason = "cannot set value '" + Shown(c.name) + "'";
                break;
            case RegFileChange::Kind::DeleteValue:
                rc = registry.DeleteValue(key.Get(), c.name);
                // A value that is already absent counts as deleted, so importing the same file
                // again does not fail on it.
                if (rc == ERROR_FILE_NOT_FOUND)
                    rc = ERROR_SUCCESS;
                if (rc != ERROR_SUCCESS)
                    failure.reason = "cannot delete value '" + Shown(c.name) + "'";
                break;
            }
            if (rc != ERROR_SUCCESS) {
                failure.line = c.line;
                // Completes the reason set in the case above with the cause, and the returned
                // status ends the whole run.
                failure.reason += ": " + RegistryStatusText(rc);
                return rc;
            }
        }
        return ERROR_SUCCESS;
    });
    if (status == ERROR_SUCCESS)
        return true;
    // No reason means that no single change failed: the error came from Atomically itself, so the
    // message speaks of the store rather than of a line's key or value.
    if (failure.reason.empty())
        failure.reason = "cannot write the settings store: " + RegistryStatusText(status);
    // The status is set here because SetError fills in only the line and the reason.
    if (error)
        error->status = status;
    return SetError(error, failure.line, std::move(failure.reason));
}

// Parsing must succeed for the whole file before the registry is touched, so a syntax error in the
// last line leaves the store unchanged.
bool ImportRegFile(Registry& registry, std::string_view text, RegFileError* error) {
    std::vector<RegFileChange> changes;
    return ParseRegFile(text, &changes, error) && ApplyRegFile(registry, changes, error);
}

// Writes one value as ParseValue reads it back. The line is built apart and appended at the end,
// so a refused name leaves *out as it was.
bool FormatRegValue(std::string_view name, DWORD type, const std::uint8_t* data, std::size_t size, std::string* out) {
    if (!RegFileCarriesName(name))
        return false;
    std::string line;
    if (name.empty())
        line = "@=";
    else {
        AppendQuoted(name, &line);
        line += '=';
    }
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The quoted form reads back as the text plus one zero, so only such data may use it.
    if (type == REG_SZ && size >= 1 && bytes.find('\0') == size - 1 && !HasLineBreak(bytes)) {
        // Drops the terminating zero, which the parser adds again: 61 62 00 becomes "ab". Text
        // without a zero at the end, with one in the middle or with a line break takes the hex(1):
        // form instead, which keeps every byte.
        AppendQuoted(bytes.substr(0, size - 1), &line);
    } else if (type == REG_DWORD && size == 4) {
        char buf[16];
        // Puts the bytes together lowest first, the reverse of the parser: 78 56 34 12 prints as
        // dword:12345678. Each byte is widened before its shift, so the top one cannot run into
        // the sign bit of an int.
        DWORD v = DWORD{data[0]} | DWORD{data[1]} << 8 | DWORD{data[2]} << 16 | DWORD{data[3]} << 24;
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        line += buf;
    } else {
        if (type == REG_BINARY) {
            line += "hex:";
        } else {
            char buf[16];
            // Also serves a REG_DWORD whose size is not 4, as hex(4):. The longest prefix, with
            // eight digits of type, takes 14 characters and the zero.
            std::snprintf(buf, sizeof buf, "hex(%x):", type);
            line += buf;
        }
        // The name counts towards the column. After "ab"=hex: it is 9, and every byte with its
        // comma adds 3, so the first line breaks after 23 bytes, at 78. Later lines start at 2 and
        // break after 25, at 77. A very long name makes the break come after the first byte.
        std::size_t column = line.size();
        for (std::size_t i = 0; i < size; ++i) {
            line += kHexDigits[data[i] >> 4];
            line += kHexDigits[data[i] & 0xF];
            // Leaving before the comma means the last byte is never followed by a continuation,
            // which would make the parser join the next line to this value.
            if (i + 1 == size)
                break;
            line += ',';
            column += 3;
            if (column >= kWrapColumn) {
                line += kContinuation;
                column = 2;
            }
        }
    }
    line += kLineEnd;
    *out += line;
    return true;
}

// Finds the key level by level without regard to letter case and builds the path from the names as
// the store spells them: asking for "soft\app" can give "Soft\App". *stored is set only on
// success.
LONG StoredKeyPath(Registry& registry, std::string_view subKey, std::string* stored) {
    if (!ValidKeyPath(subKey))
        return ERROR_FILE_NOT_FOUND;
    std::string path;
    KeyHolder parent(registry);
    // The walk starts at the predefined root, which the holder does not own; from the second level
    // on this is the handle in `parent`.
    HKEY current = HKEY_LOCAL_MACHINE;
    std::size_t start = 0;
    while (start < subKey.size()) {
        std::size_t end = subKey.find('\\', start);
        if (end == std::string_view::npos)
            end = subKey.size();
        std::string_view wanted = subKey.substr(start, end - start);
        std::string name;
        bool found = false;
        // Goes through the subkeys by index until one matches. Running out of items means that the
        // level does not exist.
        for (DWORD i = 0; !found; ++i) {
            LONG rc = registry.EnumKey(current, i, &name);
            if (rc == ERROR_NO_MORE_ITEMS)
                return ERROR_FILE_NOT_FOUND;
            if (rc != ERROR_SUCCESS)
                return rc;
            found = EqualsNoCase(name, wanted);
        }
        if (!path.empty())
            path += '\\';
        path += name;
        // Steps over the backslash. After the last level this lies past the end, which stops the
        // loop: in "a\b" the starts are 0, 2 and 4.
        start = end + 1;
        // Only a level with another below it has to be opened; the last one merely has to be found
        // in its parent's list.
        if (start < subKey.size()) {
            // The next key is opened by its full path from the root, so the handle of the level
            // above is no longer needed.
            parent.Close();
            LONG rc = registry.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, parent.Out());
            if (rc != ERROR_SUCCESS)
                return rc;
            current = parent.Get();
        }
    }
    *stored = std::move(path);
    return ERROR_SUCCESS;
}

// Writes the key and everything below it, parents before their subkeys, as importing in file order
// needs. Any failure, including a name the format cannot carry, ends the export instead of leaving
// something out, and *text is set only when all is written.
bool ExportRegFile(Registry& registry, std::string_view subKey, std::string* text, std::string* error) {
    auto fail = [&](std::string reason) {
        if (error)
            *error = std::move(reason);
        return false;
    };
    std::string top;
    LONG rc = StoredKeyPath(registry, subKey, &top);
    if (rc != ERROR_SUCCESS)
        return fail("cannot open " + KeyShown(subKey) + ": " + RegistryStatusText(rc));

    // With this header the parser takes 8-bit text and hex data byte for byte, so stored text goes
    // out unconverted.
    std::string out(kHeader4);
    out += kLineEnd;
    out += kLineEnd;
    std::vector<std::string> pending{top}; // depth first without recursion: trees may be deep
    std::string name;
    std::vector<std::uint8_t> data;
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        // Tested for the starting key and each descendant, before anything of that key is written.
        if (!RegFileCarriesName(path))
            return fail(UnexportableKeyName(path));
        // Each round has its own holder: children are remembered by path and opened afresh, not
        // through their parent's handle.
        KeyHolder key(registry);
        rc = registry.OpenKey(HKEY_LOCAL_MACHINE, path, KEY_READ, key.Out());
        if (rc != ERROR_SUCCESS)
            return fail("cannot open " + KeyShown(path) + ": " + RegistryStatusText(rc));
        out += '[';
        out += FullKeyName(path);
        out += ']';
        out += kLineEnd;
        for (DWORD i = 0;; ++i) {
            DWORD type = REG_NONE;
            rc = registry.EnumValue(key.Get(), i, &name, &type, &data);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                return fail("cannot read the values of " + KeyShown(path) + ": " + RegistryStatusText(rc));
            if (!FormatRegValue(name, type, data.data(), data.size(), &out))
                return fail(UnexportableValueName(path, name));
        }
        out += kLineEnd;
        std::vector<std::string> children;
        for (DWORD i = 0;; ++i) {
            rc = registry.EnumKey(key.Get(), i, &name);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc != ERROR_SUCCESS)
                return fail("cannot list the subkeys of " + KeyShown(path) + ": " + RegistryStatusText(rc));
            // Below the root the name alone is the path; a leading backslash would leave an empty
            // first level.
            children.push_back(path.empty() ? name : path + '\\' + name);
        }
        // The last entry pushed is taken first, so pushing in reverse keeps the store's order.
        // With children A and B, A is taken first, and its own subkeys land above B, so the whole
        // of A is written before B.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            pending.push_back(std::move(*it));
    }
    *text = std::move(out);
    return true;
}

} // namespace platform
