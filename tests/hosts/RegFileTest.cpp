/*
 * Exercises the text form of registry trees in both directions against the fixture's store. Values
 * put straight into the store are exported and compared with exact text, and files given as
 * literal bytes are imported and read back through the registry API as a list, so types, bytes and
 * order are checked together. Where several files are imported into the same place, either the
 * tree is deleted between them or neighbouring cases expect different data, so a leftover cannot
 * pass for a result. Refused imports are checked by line number and message, and by comparing an
 * export of the whole root with one taken beforehand.
 */
#include "platform/RegFile.h"

#include "tests/common/TestSupport.h"

#include <initializer_list>
#include <tuple>

using namespace platform;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

/// The lines of a file as the registry editor writes them, each ended by CR LF.
std::string Crlf(std::initializer_list<std::string_view> lines) {
    // The last line gets its line end too, so a trailing "" in the list adds a blank line:
    // {"REGEDIT4", ""} becomes "REGEDIT4\r\n\r\n".
    std::string out;
    for (auto line : lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

/// ASCII text as UTF-16LE; "{xx yy}" stands for the two bytes of a code unit written out (so
/// "caf{e9 00}" is "café"). Lines end in CR LF as the registry editor writes them.
std::string Utf16Le(std::initializer_list<std::string_view> lines) {
    std::string out;
    // Line ends go through the same lambda as the text, because CR LF must be widened as well: it
    // becomes the four bytes 0d 00 0a 00.
    auto put = [&out](std::string_view text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '{') {
                // A '{' must have its '}' in the same line. The bytes between them are copied as
                // they are, low byte first: "{ac 20}" is the single code unit U+20AC, and "{00
                // d8}" can write a lone surrogate that no valid text could hold.
                std::size_t close = text.find('}', i);
                for (std::uint8_t b : Hex(text.substr(i + 1, close - i - 1)))
                    out += static_cast<char>(b);
                // Leaves the index on the brace; the loop's own increment then steps past it.
                i = close;
                continue;
            }
            // Adding a zero byte is a correct widening for ASCII alone. A byte from 0x80 up, such
            // as half of a UTF-8 sequence, would silently become a different character, so it
            // fails the test and has to be written in braces.
            EXPECT_LT(static_cast<unsigned char>(text[i]), 0x80u);
            out += text[i];
            // Appended as a char: as a string literal, "\0" would count as empty and add nothing.
            out += '\0';
        }
    };
    for (auto line : lines) {
        put(line);
        put("\r\n");
    }
    return out;
}

/// A key path of `levels` levels below HKLM: "Software\D\D...".
std::string DeepKey(std::size_t levels) {
    // "Software" is itself the first level, so the loop adds levels - 1 parts: DeepKey(3) is
    // "Software\D\D", and DeepKey(513) lies one level past the limit of 512.
    std::string path = "Software";
    for (std::size_t i = 1; i < levels; ++i)
        path += "\\D";
    return path;
}

// Bytes counting up from 0 and wrapping after 255, so a lost, doubled or swapped byte shows up in
// a comparison. Sequence(300) ends in 2b, as 299 - 256 = 43.
std::vector<std::uint8_t> Sequence(std::size_t count) {
    std::vector<std::uint8_t> out(count);
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(i);
    return out;
}

// For values that must have a text form: a refusal fails the calling test. The refusal case calls
// FormatRegValue directly instead. For empty data the pointer passed may be null, with a size of
// 0.
std::string Format(std::string_view name, DWORD type, const std::vector<std::uint8_t>& data) {
    std::string out;
    EXPECT_TRUE(FormatRegValue(name, type, data.data(), data.size(), &out));
    return out;
}

// One stored value as the tests compare it. The data holds raw bytes, including any terminating
// zero, because whether that zero is there is part of what is tested.
struct Value {
    std::string name;
    DWORD type;
    std::vector<std::uint8_t> data;
    // Compares name, type and data exactly, so names differing only in case are unequal. Comparing
    // vectors of Value therefore also compares the stored order.
    bool operator==(const Value&) const = default;
};

// GoogleTest finds this by argument-dependent lookup when it reports a mismatch. Bytes print in
// decimal, while the tests write them in hex: 2c appears as 44. Without the cast to int they would
// print as raw characters.
void PrintTo(const Value& v, std::ostream* os) {
    *os << "'" << v.name << "' type " << v.type << " [";
    for (auto b : v.data)
        *os << ' ' << int(b);
    *os << " ]";
}

class RegFileTest : public testing_support::StoreTest {
protected:
    // A failed export is reported with its message, but the test goes on with whatever text was
    // returned. An empty key stands for the root, which gives a snapshot of everything below
    // HKEY_LOCAL_MACHINE.
    std::string Export(std::string_view key) {
        std::string text, error;
        EXPECT_TRUE(ExportRegFile(Registry(), key, &text, &error)) << error;
        return text;
    }

    // Returns the outcome without checking it, since some tests expect a refusal; on failure the
    // error carries the line and the reason.
    bool Import(std::string_view text, RegFileError* error) { return ImportRegFile(Registry(), text, error); }

    /// The values of a key in stored order.
    std::vector<Value> Values(const std::string& key) {
        std::vector<Value> out;
        HKEY h = 0;
        // A missing key gives the same empty list as a key without values. A test that must tell
        // them apart needs KeyExists as well.
        if (Registry().OpenKey(HKEY_LOCAL_MACHINE, key, KEY_READ, &h) != ERROR_SUCCESS)
            return out;
        Value v;
        // Any status but success ends the list, so a read error shows up as missing values in the
        // caller's comparison. The one Value is refilled on each pass, and push_back copies it
        // before that happens.
        for (DWORD i = 0; Registry().EnumValue(h, i, &v.name, &v.type, &v.data) == ERROR_SUCCESS; ++i)
            out.push_back(v);
        Registry().CloseKey(h);
        return out;
    }
};

// Export: every value form, stored order, depth-first keys in stored spelling, CR LF.
TEST_F(RegFileTest, ExportWritesRegedit4Text) {
    const std::string key = "Software\\Norvo\\Test";
    // The length is given because a string_view made from a bare literal stops at its first zero.
    // Here it is 15 characters plus the terminating zero, which has to be in the data for the
    // quoted form to be used.
    Put(key, "Path", REG_SZ, Bytes(std::string_view("C:\\Dir \"quoted\"\0", 16)));
    Put(key, "", REG_SZ, Bytes(std::string_view("default\0", 8)));
    Put(key, "Empty", REG_SZ, Hex("00"));
    Put(key, "Count", REG_DWORD, Hex("2c 00 00 00"));
    Put(key, "Blob", REG_BINARY, Hex("00 01 fe"));
    Put(key, "Expand", REG_EXPAND_SZ, Bytes(std::string_view("%A%\0", 4)));
    // Two zero-ended strings and one more zero, five bytes in all; the export must show every one
    // of them.
    Put(key, "Multi", 7, Bytes(std::string_view("a\0b\0\0", 5)));
    // Fifty bytes need three lines: 22 after the name, 25 on the next and the last 3. Both full
    // lines come to 78 characters with their backslash: 11 + 22 * 3 + 1 and 2 + 25 * 3 + 1.
    Put(key, "Long", REG_BINARY, Sequence(50));
    Put(key, "Odd", 0x100, Hex("01"));
    Put(key + "\\Sub", "x", REG_DWORD, Hex("01 00 00 00"));
    // Created after "Sub" but expected before it, so subkeys are not listed in order of creation.
    // Nor is it plain byte order, where 'S' comes before 'a'. The key "a" exists only as the
    // parent of "Deep" and holds no values, yet it still gets its own key line.
    Put(key + "\\a\\Deep", "Name", REG_SZ, Bytes(std::string_view("v\0", 2)));

    const std::string expected = Crlf({
        R"(REGEDIT4)",
        R"()",
        R"([HKEY_LOCAL_MACHINE\Software\Norvo\Test])",
        R"("Path"="C:\\Dir \"quoted\"")",
        R"(@="default")",
        R"("Empty"="")",
        R"("Count"=dword:0000002c)",
        R"("Blob"=hex:00,01,fe)",
        R"("Expand"=hex(2):25,41,25,00)",
        R"("Multi"=hex(7):61,00,62,00,00)",
        R"("Long"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\)",
        R"(  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\)",
        R"(  2f,30,31)",
        R"("Odd"=hex(100):01)",
        R"()",
        R"([HKEY_LOCAL_MACHINE\Software\Norvo\Test\a])",
        R"()",
        R"([HKEY_LOCAL_MACHINE\Software\Norvo\Test\a\Deep])",
        R"("Name"="v")",
        R"()",
        R"([HKEY_LOCAL_MACHINE\Software\Norvo\Test\Sub])",
        R"("x"=dword:00000001)",
        R"()",
    });
    EXPECT_EQ(Export(key), expected);
    // The same bytes again, and the stored spelling whatever case the caller used.
    EXPECT_EQ(Export(key), expected);
    EXPECT_EQ(Export("SOFTWARE\\norvo\\TEST"), expected);

    std::string text, error;
    EXPECT_FALSE(ExportRegFile(Registry(), "Software\\Missing", &text, &error));
    EXPECT_EQ(error, "cannot open HKEY_LOCAL_MACHINE\\Software\\Missing: not found");
}

// Only data that reads back byte for byte takes the quoted or dword form.
TEST_F(RegFileTest, ValueFormsKeepEveryByte) {
    // The quoted form needs exactly one zero, at the very end, and no line break before it; the
    // dword form needs exactly four bytes. All other data of these types falls back to hex with
    // the type number, itself in hex: type 11 gives hex(b). A dword is stored low byte first, so
    // 2c 00 00 00 reads 0000002c. Quotes and backslashes are escaped in names as well as in texts.
    const std::tuple<const char*, DWORD, std::vector<std::uint8_t>, const char*> cases[] = {
        {"s", REG_SZ, Bytes("abc"), "\"s\"=hex(1):61,62,63\r\n"}, // no terminating zero
        {"s", REG_SZ, Hex("61 00 62 00"), "\"s\"=hex(1):61,00,62,00\r\n"},
        {"s", REG_SZ, Hex("61 00 00"), "\"s\"=hex(1):61,00,00\r\n"},
        {"s", REG_SZ, Hex("61 0d 0a 62 00"), "\"s\"=hex(1):61,0d,0a,62,00\r\n"},
        {"s", REG_SZ, {}, "\"s\"=hex(1):\r\n"},
        {"s", REG_SZ, Hex("00"), "\"s\"=\"\"\r\n"},
        {"d", REG_DWORD, Hex("01 02 03"), "\"d\"=hex(4):01,02,03\r\n"},
        {"d", REG_DWORD, Hex("01 02 03 04 05"), "\"d\"=hex(4):01,02,03,04,05\r\n"},
        {"d", REG_DWORD, Hex("ff ff ff ff"), "\"d\"=dword:ffffffff\r\n"},
        {"b", REG_BINARY, {}, "\"b\"=hex:\r\n"},
        {"n", REG_NONE, Hex("00"), "\"n\"=hex(0):00\r\n"},
        {"q", 11, Hex("01 00 00 00 00 00 00 00"), "\"q\"=hex(b):01,00,00,00,00,00,00,00\r\n"},
        {"x", 0xFFFFFFFF, Hex("aa"), "\"x\"=hex(ffffffff):aa\r\n"},
        {"a\"b\\c", REG_SZ, Hex("5c 22 00"), "\"a\\\"b\\\\c\"=\"\\\\\\\"\"\r\n"},
        {"", REG_BINARY, Hex("01"), "@=hex:01\r\n"},
    };
    for (const auto& [name, type, data, line] : cases)
        EXPECT_EQ(Format(name, type, data), line) << name << " type " << type;

    std::string out;
    // Data with a line break can fall back to hex, but a name has no such form, so the value is
    // refused and the output stays empty.
    EXPECT_FALSE(FormatRegValue("two\nlines", REG_SZ, nullptr, 0, &out));
    EXPECT_EQ(out, "");
}

// A name longer than the wrap column breaks after the first byte; every following line holds 25.
TEST_F(RegFileTest, LongNamesWrapAfterTheFirstByte) {
    // The quoted name with "=hex:" already takes 87 characters, past the 78 of a full line. One
    // byte is still written before the break, so the first line is never left without data.
    std::string name(80, 'n');
    EXPECT_EQ(Format(name, REG_BINARY, Hex("01 02")), "\"" + name + "\"=hex:01,\\\r\n  02\r\n");
}

// Tricky values come back with the same types, bytes and order after export and import.
TEST_F(RegFileTest, RoundTripKeepsTypesBytesAndOrder) {
    const std::string key = "Software\\RT";
    // Each entry would change if its form were chosen carelessly: missing or extra zeros, a dword
    // of three bytes, empty data of two types, a type that fills 32 bits. The default value stands
    // in the middle, so moving it to the front would be noticed, and the 300 bytes of "long" run
    // over 13 lines.
    const std::vector<Value> values = {
        {"nt", REG_SZ, Bytes("abc")},
        {"emb", REG_SZ, Hex("61 00 62 00")},
        {"dw3", REG_DWORD, Hex("01 02 03")},
        {"two0", REG_SZ, Hex("61 00 00")},
        {"crlf", REG_SZ, Hex("61 0d 0a 62 00")},
        {"empty0", REG_SZ, {}},
        {"bin0", REG_BINARY, {}},
        {"", REG_EXPAND_SZ, Bytes(std::string_view("%X%\0", 4))},
        {"q\"\\", REG_SZ, Bytes(std::string_view("v\"\\\0", 4))},
        {"high", REG_SZ, Hex("e9 ff 80 00")},
        {"big", 0xFFFFFFFF, Hex("00")},
        {"long", REG_BINARY, Sequence(300)},
    };
    for (const auto& v : values)
        Put(key, v.name, v.type, v.data);
    Put(key + "\\Child", "d", REG_DWORD, Hex("2c 00 00 00"));
    std::string first = Export(key);

    // Everything must be gone before the import. Otherwise the values put above would satisfy the
    // checks even if the import did nothing.
    ASSERT_EQ(Registry().DeleteTree(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
    RegFileError error;
    ASSERT_TRUE(Import(first, &error)) << error.line << ": " << error.reason;
    EXPECT_EQ(Values(key), values);
    EXPECT_EQ(Values(key + "\\Child"), (std::vector<Value>{{"d", REG_DWORD, Hex("2c 00 00 00")}}));
    // Exporting the imported tree must give the same text, which also covers what the value lists
    // do not compare, such as the spelling and order of keys.
    EXPECT_EQ(Export(key), first);
}

// A file as written by hand or by the registry editor: comments, blank lines, continuations,
// deletions, either line end.
TEST_F(RegFileTest, ImportReadsRegeditStyleFiles) {
    // Both HKLM and the full root name are accepted, hex digits may be in either case, and blanks
    // may surround a name or '='. The comment inside "Blob" does not end the continuation: 22 + 2
    // + 2 bytes are joined to the 26 expected. A short dword is filled up with zeros, so dword:7
    // is stored as 07 00 00 00.
    const std::vector<std::string_view> lines = {
        R"(REGEDIT4)",
        R"(; settings for the test gateway)",
        R"(   )",
        R"([HKEY_LOCAL_MACHINE\Software\Norvo\Gateway\3.0])",
        R"("Version"="3.0")",
        R"("TimeStampCheck"=dword:0000002C)",
        R"(@="root \"default\" C:\\x")",
        R"()",
        R"([HKLM\Software\Norvo\Gateway\3.0\Cache])",
        R"("CacheDir"=hex(2):43,3a,5c,43,41,43,48,45,5c,00)",
        R"("Blob"=hex:01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,\)",
        R"(  17,18,\)",
        R"(; a comment inside the continued value)",
        R"(  19,1A)",
        R"("Gone"=-)",
        R"(  "Spaced" = "x"   ; a trailing comment)",
        R"("Short"=dword:7)",
        R"()",
        R"([-HKEY_LOCAL_MACHINE\Software\Norvo\Old])",
    };
    for (const char* lineEnd : {"\r\n", "\n"}) {
        SCOPED_TRACE(lineEnd[0] == '\r' ? "CR LF" : "LF");
        const std::string cache = "Software\\Norvo\\Gateway\\3.0\\Cache";
        // The value has to exist first, or the "Gone"=- line would have nothing to delete and its
        // absence afterwards would prove nothing.
        Put(cache, "Gone", REG_SZ, Hex("00"));
        // The value sits in a child key, so the [-...] line has to remove a whole subtree and not
        // just an empty key.
        Put("Software\\Norvo\\Old\\Child", "v", REG_SZ, Hex("00"));
        std::string text;
        for (auto line : lines)
            text += std::string(line) + lineEnd;

        RegFileError error;
        ASSERT_TRUE(Import(text, &error)) << error.line << ": " << error.reason;
        EXPECT_EQ(Values("Software\\Norvo\\Gateway\\3.0"),
                  (std::vector<Value>{
                      {"Version", REG_SZ, Hex("33 2e 30 00")},
                      {"TimeStampCheck", REG_DWORD, Hex("2c 00 00 00")},
                      {"", REG_SZ, Bytes(std::string_view("root \"default\" C:\\x\0", 20))},
                  }));
        // Compares the complete list, so it also shows that "Gone" was removed. The new values
        // stand in the order of the file.
        EXPECT_EQ(Values(cache), (std::vector<Value>{
                                     {"CacheDir", REG_EXPAND_SZ, Hex("43 3a 5c 43 41 43 48 45 5c 00")},
                                     {"Blob", REG_BINARY,
                                      Hex("01 02 03 04 05 06 07 08 09 0a 0b 0c 0d "
                                          "0e 0f 10 11 12 13 14 15 16 17 18 19 1a")},
                                     {"Spaced", REG_SZ, Hex("78 00")},
                                     {"Short", REG_DWORD, Hex("07 00 00 00")},
                                 }));
        EXPECT_FALSE(KeyExists("Software\\Norvo\\Old"));
        // The second pass must start without these keys; values left by the CR LF pass would hide
        // a failure to read plain LF.
        ASSERT_EQ(Registry().DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Norvo"), ERROR_SUCCESS);
    }
}

// Keys created by an import carry an empty class.
TEST_F(RegFileTest, ImportedKeysHaveAnEmptyClass) {
    RegFileError error;
    ASSERT_TRUE(Import("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\New\\Level]\r\n", &error)) << error.reason;
    HKEY h = 0;
    ASSERT_EQ(Registry().OpenKey(HKEY_LOCAL_MACHINE, "Software\\New\\Level", KEY_READ, &h), ERROR_SUCCESS);
    // A value no key would have, so the check fails if QueryClass succeeds without writing its
    // output.
    std::string className = "sentinel";
    EXPECT_EQ(Registry().QueryClass(h, &className), ERROR_SUCCESS);
    EXPECT_EQ(className, "");
    Registry().CloseKey(h);
}

// The version 5.00 header in 8-bit text: its hex(2) texts are UTF-16 and come in as single bytes.
TEST_F(RegFileTest, ImportNarrowsVersion5Texts) {
    // Narrowing depends on the type: the eight bytes of hex(2) are four code units and become 25
    // 41 25 00, while the plain hex data keeps its 25 00. The quoted text gains a terminating zero
    // that the file does not write.
    std::string text = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_LOCAL_MACHINE\\Software\\W]\r\n"
                       "\"s\"=\"text\"\r\n"
                       "\"e\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                       "\"b\"=hex:25,00\r\n";
    RegFileError error;
    ASSERT_TRUE(Import(text, &error)) << error.line << ": " << error.reason;
    EXPECT_EQ(Values("Software\\W"), (std::vector<Value>{
                                         {"s", REG_SZ, Hex("74 65 78 74 00")},
                                         {"e", REG_EXPAND_SZ, Hex("25 41 25 00")},
                                         {"b", REG_BINARY, Hex("25 00")},
                                     }));
}

// The registry editor's default export: version 5.00 in UTF-16LE with a byte order mark. Its texts,
// names, key names and UTF-16 hex data arrive as Windows-1252; the same file without the mark, and
// saved by a text editor as UTF-8 with a mark or without one, reads the same.
TEST_F(RegFileTest, ImportsVersion5FilesInUnicode) {
    const std::string utf16 = Utf16Le({
        "Windows Registry Editor Version 5.00",
        "",
        "[HKEY_LOCAL_MACHINE\\Software\\Fa{e7 00}ade]",
        "@=\"d{e9 00}faut\"",
        "\"Name\"=\"caf{e9 00} {ac 20}\"",
        "\"Na{ef 00}ve\"=dword:0000002a",
        "\"Lines\"=\"one\\r\\ntwo \\\"q\\\" C:\\\\\"",
        "\"Dir\"=hex(2):43,00,3a,00,5c,00,43,00,61,00,63,00,68,00,e9,00,5c,00,25,00,54,00,\\",
        "  25,00,00,00",
        "\"List\"=hex(7):75,00,6e,00,00,00,ac,20,32,00,00,00,00,00",
        "\"Bin\"=hex:e9,00,ac,20",
        "\"Text1\"=hex(1):53,01,00,00",
        "",
    });
    // Some literals are split because a hex escape takes in every hex digit that follows:
    // "\xA7ade" would be read as one escape, not as A7 and "ade". The hex lines match those of the
    // UTF-16 file, since version 5.00 writes texts in hex as UTF-16 whatever the encoding of the
    // file itself.
    const std::string utf8 = Crlf({
        "Windows Registry Editor Version 5.00",
        "",
        "[HKEY_LOCAL_MACHINE\\Software\\Fa\xC3\xA7"
        "ade]",
        "@=\"d\xC3\xA9"
        "faut\"",
        "\"Name\"=\"caf\xC3\xA9 \xE2\x82\xAC\"",
        "\"Na\xC3\xAFve\"=dword:0000002a",
        "\"Lines\"=\"one\\r\\ntwo \\\"q\\\" C:\\\\\"",
        "\"Dir\"=hex(2):43,00,3a,00,5c,00,43,00,61,00,63,00,68,00,e9,00,5c,00,25,00,54,00,\\",
        "  25,00,00,00",
        "\"List\"=hex(7):75,00,6e,00,00,00,ac,20,32,00,00,00,00,00",
        "\"Bin\"=hex:e9,00,ac,20",
        "\"Text1\"=hex(1):53,01,00,00",
        "",
    });
    // The marks are joined to std::string objects, which keep the zero bytes inside the UTF-16
    // text.
    const std::pair<const char*, std::string> files[] = {
        {"UTF-16LE with a byte order mark", "\xFF\xFE" + utf16},
        {"UTF-16LE without one", utf16},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + utf8},
        {"UTF-8 without one, as editors elsewhere save it", utf8},
    };
    for (const auto& [what, text] : files) {
        SCOPED_TRACE(what);
        RegFileError error;
        ASSERT_TRUE(Import(text, &error)) << error.line << ": " << error.reason;
        // Every code unit of a text type becomes one byte: in "List", seven units become seven
        // bytes, with ac 20 (the euro sign) stored as 80 and the inner zeros kept. "Bin" holds the
        // same ac 20 and stays four bytes long.
        EXPECT_EQ(Values("Software\\Fa\xE7"
                         "ade"),
                  (std::vector<Value>{
                      {"", REG_SZ, Hex("64 e9 66 61 75 74 00")},
                      {"Name", REG_SZ, Hex("63 61 66 e9 20 80 00")},
                      {"Na\xEFve", REG_DWORD, Hex("2a 00 00 00")},
                      {"Lines", REG_SZ, Bytes(std::string_view("one\r\ntwo \"q\" C:\\\0", 17))},
                      {"Dir", REG_EXPAND_SZ, Hex("43 3a 5c 43 61 63 68 e9 5c 25 54 25 00")},
                      {"List", 7, Hex("75 6e 00 80 32 00 00")},
                      {"Bin", REG_BINARY, Hex("e9 00 ac 20")}, // binary data is never text
                      {"Text1", REG_SZ, Hex("9c 00")},         // œ
                  }));
        ASSERT_EQ(Registry().DeleteTree(HKEY_LOCAL_MACHINE, "Software\\Fa\xE7"
                                                            "ade"),
                  ERROR_SUCCESS);
    }
}

// A version 5.00 file without a byte order mark is read as UTF-8 only when all of it is valid UTF-8;
// otherwise, as a REGEDIT4 file always is, it is 8-bit text taken byte for byte.
TEST_F(RegFileTest, EightBitFilesAreUtf8OnlyInVersion5AndWhenValid) {
    // The first two cases hold the same text bytes and differ only in the header: c3 a9 becomes e9
    // under version 5.00 and stays two bytes under REGEDIT4. In the third, e9 is followed by a
    // blank and so starts no valid sequence; in the fourth, e2 82 lacks its third byte; in the
    // fifth, ed a0 80 would be U+D800, which UTF-8 does not allow. Those three are stored
    // unconverted.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::uint8_t> stored;
    } cases[] = {
        {"version 5.00 in UTF-8",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\U]\r\n"
         "\"v\"=\"caf\xC3\xA9 \xE2\x82\xAC\"\r\n",
         Hex("63 61 66 e9 20 80 00")},
        {"REGEDIT4 with the same bytes",
         "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\U]\r\n\"v\"=\"caf\xC3\xA9 \xE2\x82\xAC\"\r\n",
         Hex("63 61 66 c3 a9 20 e2 82 ac 00")},
        {"version 5.00 in Windows-1252",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\U]\r\n"
         "\"v\"=\"caf\xE9 \x80\"\r\n",
         Hex("63 61 66 e9 20 80 00")},
        {"version 5.00 whose only 8-bit bytes are one cut sequence",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\U]\r\n"
         "\"v\"=\"x\xE2\x82\"\r\n",
         Hex("78 e2 82 00")},
        {"version 5.00 with a UTF-16 surrogate written as UTF-8",
         "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\Software\\U]\r\n"
         "\"v\"=\"\xED\xA0\x80\"\r\n",
         Hex("ed a0 80 00")},
    };
    // The key is not deleted between cases, so each import overwrites "v". That is enough because
    // neighbouring cases expect different bytes, and a value left from the case before would fail.
    // Keep this in mind when adding or reordering cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RegFileError error;
        ASSERT_TRUE(Import(c.text, &error)) << error.line << ": " << error.reason;
        EXPECT_EQ(Values("Software\\U"), (std::vector<Value>{{"v", REG_SZ, c.stored}}));
    }
}

// The registry editor's REGEDIT4 export writes line breaks and zeros in a text as \r, \n and \0;
// its 8-bit text is the stored text, byte for byte, hex(2) data included.
TEST_F(RegFileTest, ImportsRegedit4EscapesAndKeepsEightBitBytes) {
    // The byte 81 has no character in Windows-1252, so it would not survive a trip through
    // Unicode; here it must be stored as it is. The hex(2) data likewise keeps its four bytes,
    // where a version 5.00 header would have halved them.
    std::string text = Crlf({
        "REGEDIT4",
        "",
        "[HKEY_LOCAL_MACHINE\\Software\\Caf\xE9]",
        "\"Lines\"=\"first\\r\\nsecond\\nthird\\r\"",
        "\"Zero\"=\"a\\0b\"",
        "\"Euro\xE9\"=\"\x80 \x81 \xFF\"",
        "\"Exp\"=hex(2):25,80,25,00",
        "",
    });
    RegFileError error;
    ASSERT_TRUE(Import(text, &error)) << error.line << ": " << error.reason;
    EXPECT_EQ(Values("Software\\Caf\xE9"),
              (std::vector<Value>{
                  {"Lines", REG_SZ, Bytes(std::string_view("first\r\nsecond\nthird\r\0", 21))},
                  {"Zero", REG_SZ, Hex("61 00 62 00")},
                  {"Euro\xE9", REG_SZ, Hex("80 20 81 20 ff 00")},
                  {"Exp", REG_EXPAND_SZ, Hex("25 80 25 00")},
              }));
}

// A malformed file is refused with its line, and nothing of it lands, not even its sound first part.
TEST_F(RegFileTest, MalformedFilesChangeNothing) {
    // Gives the refused files something to damage: one case sets this value to "new" and another
    // deletes its key before the faulty line is reached.
    Put("Software\\Keep", "v", REG_SZ, Bytes(std::string_view("old\0", 4)));
    // Taken from the root, so it reveals keys and values that were added as well as ones changed
    // or lost. It serves all cases, since none of them may alter the store.
    const std::string before = Export("");
    // Well formed as text, so it passes the parser and is refused only by the store, after an
    // earlier value of the same file has been set. That makes it the case that tests the rollback.
    const std::string longName(16384, 'n');
    const std::tuple<std::string, std::size_t, std::string> cases[] = {
        {"REGEDIT5\n[HKLM\\Software\\A]\n", 1, "not a registry file: the first line must be REGEDIT4"},
        {"", 1, "the file is empty; a registry file begins with REGEDIT4"},
        {"\xFF\xFE" + Utf16Le({"REGEDIT4", "[HKLM\\Software\\A]", "\"v\"=\"{00 d8}\""}), 3,
         "the file is not valid UTF-16 text"},
        {Utf16Le({"Windows Registry Editor Version 5.00", "", "[HKLM\\Software\\A]", "\"{a9 03}\"=\"x\""}), 4,
         "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold Windows-1252 (Western European) "
         "text"},
        {"\xEF\xBB\xBFWindows Registry Editor Version 5.00\n[HKLM\\Software\\\xE2\x82\xAC\xCE\xA9]\n", 2,
         "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold Windows-1252 (Western European) "
         "text"},
        {"\xEF\xBB\xBFREGEDIT4\n[HKLM\\Software\\A]\n\"v\"=\"caf\xE9\"\n", 3, "the text is not valid UTF-8"},
        {"Windows Registry Editor Version 5.00\n[HKLM\\Software\\A]\n\"v\"=\"\xCE\xA9\"\n", 3,
         "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold Windows-1252 (Western European) "
         "text"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n[HKLM\\" + DeepKey(513) + "]\n", 3,
         "the key is 513 levels deep; keys can be at most 512 levels below HKEY_LOCAL_MACHINE"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\A]\n", 3,
         "only HKEY_LOCAL_MACHINE keys can be imported, not 'HKEY_CURRENT_USER'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=dword:1\n[HKLM\\Software\\Keep]\n\"v\"=\"new\"\n\"w\"=hex:00,01,\\\n"
         "  02,zz\n",
         7, "invalid hex byte 'zz'"},
        {"REGEDIT4\n\"v\"=\"x\"\n", 2, "a value must follow a [KEY] line"},
        {"REGEDIT4\n[-HKLM\\Software\\Keep]\n\"v\"=\"x\"\n", 3, "a value must follow a [KEY] line"},
        {"REGEDIT4\n[HKEY_LOCAL_MACHINE]\n\"v\"=\"x\"\n", 3, "the root key HKEY_LOCAL_MACHINE cannot hold values"},
        {"REGEDIT4\n[-HKLM]\n", 2, "the root key HKEY_LOCAL_MACHINE cannot be deleted"},
        {"REGEDIT4\n[HKLM\\Software\\A\n", 2, "a key line must end with ']'"},
        {"REGEDIT4\n[HKLM\\Software\\\\A]\n", 2, "invalid key name 'HKLM\\Software\\\\A'"},
        {"REGEDIT4\n[HKLM\\" + std::string(256, 'k') + "]\n", 2,
         "invalid key name 'HKLM\\" + std::string(35, 'k') + "...'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=\"C:\\dir\"\n", 3,
         "unknown escape '\\d' in a quoted text (a backslash is written \\\\)"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=\"abc\n", 3, "a quoted text has no closing quote"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"\"x\"\n", 3, "'=' expected after the value name"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=dword:123456789\n", 3, "dword: needs 1 to 8 hex digits"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=dword:\n", 3, "dword: needs 1 to 8 hex digits"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=qword:1\n", 3, "unknown value data 'qword:1'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=hex(x):00\n", 3, "hex(TYPE): needs a type of 1 to 8 hex digits"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=\"x\" y\n", 3, "unexpected text after the value: 'y'"},
        // Names export could not write back.
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"na\\nme\"=\"x\"\n", 3,
         "cannot export value 'na\\x0Ame' of HKEY_LOCAL_MACHINE\\Software\\A: its name holds a line break"},
        {"REGEDIT4\n[HKLM\\Software\\A\rB]\n", 2,
         "cannot export HKEY_LOCAL_MACHINE\\Software\\A\\x0DB: its name holds a line break"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=hex:00,,01\n", 3, "invalid hex byte ''"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=hex:100\n", 3, "invalid hex byte '100'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=hex:00,01\\\n  02\n", 4, "',' expected before a continued line"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=hex:00,\\\n", 3, "the file ends inside a continued value"},
        {"REGEDIT4\n[HKLM\\Software\\A]\nvalue=1\n", 3, "unexpected text 'value=1'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=\"\x1b[2J\"x\n", 3, "unexpected text after the value: 'x'"},
        {"REGEDIT4\n[HKLM\\Software\\A]\n\x1b[31m\n", 3, "unexpected text '\\x1B[31m'"},
        {"Windows Registry Editor Version 5.00\n[HKLM\\Software\\A]\n\"e\"=hex(2):41,01,00,00\n", 3,
         "the character '\xC5\x81' (U+0141) cannot be stored: the settings hold Windows-1252 (Western European) "
         "text"},
        {"Windows Registry Editor Version 5.00\n[HKLM\\Software\\A]\n\"e\"=hex(1):41,00,00,dc,00,00\n", 3,
         "invalid UTF-16 text (a lone surrogate)"},
        {"Windows Registry Editor Version 5.00\n[HKLM\\Software\\A]\n\"e\"=hex(7):41\n", 3,
         "UTF-16 text of an odd number of bytes"},
        // Refused by the store while applying: everything before it is rolled back.
        {"REGEDIT4\n[HKLM\\Software\\A]\n\"v\"=dword:1\n\"" + longName + "\"=\"x\"\n", 4,
         "cannot set value '" + std::string(40, 'n') + "...': invalid name or data"},
    };
    for (const auto& [text, line, reason] : cases) {
        // PrintToString makes zeros and control characters readable, and the cut at 80 bytes keeps
        // the very long names out of the test log.
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
        RegFileError error;
        EXPECT_FALSE(Import(text, &error));
        EXPECT_EQ(error.line, line);
        EXPECT_EQ(error.reason, reason);
        EXPECT_EQ(Export(""), before);
    }
}

// Deleting what is not there is no fault; a file holding only its header changes nothing.
TEST_F(RegFileTest, DeletingMissingThingsSucceeds) {
    RegFileError error;
    EXPECT_TRUE(Import("REGEDIT4\r\n", &error));
    EXPECT_TRUE(Import("REGEDIT4\r\n[-HKLM\\Software\\Nothing]\r\n[HKLM\\Software\\B]\r\n\"none\"=-\r\n", &error))
        << error.reason;
    // The key line alone creates the key, although the one value line under it only deletes. This
    // check comes first because an empty list would also be the answer for a missing key.
    EXPECT_TRUE(KeyExists("Software\\B"));
    EXPECT_TRUE(Values("Software\\B").empty());
}

// A name export cannot write (stored by an earlier version) can still be removed by a file.
TEST_F(RegFileTest, NamesExportCannotWriteCanBeRemoved) {
    // These names go straight into the store, as an import that tried to create them would be
    // refused.
    Put("Software\\B", "na\nme", REG_SZ, Hex("00"));
    Put("Software\\B", "keep", REG_SZ, Hex("00"));
    Put("Software\\B\\a\rb", "v", REG_SZ, Hex("00"));
    RegFileError error;
    // The value name can use the escape \n, but key lines have no escapes, so the carriage return
    // stands there as a raw byte. On its own it does not end a line; that takes LF or CR LF.
    EXPECT_TRUE(Import("REGEDIT4\r\n[HKLM\\Software\\B]\r\n\"na\\nme\"=-\r\n[-HKLM\\Software\\B\\a\rb]\r\n", &error))
        << error.line << ": " << error.reason;
    // "keep" must survive, which shows that the deletion took the named value and not the whole
    // key.
    EXPECT_EQ(Values("Software\\B"), (std::vector<Value>{{"keep", REG_SZ, Hex("00")}}));
    EXPECT_FALSE(KeyExists("Software\\B\\a\rb"));
}

} // namespace
