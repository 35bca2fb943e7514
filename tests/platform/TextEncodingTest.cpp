#include "platform/TextEncoding.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

// Bytes of Windows-1252 against their UTF-8, as the code page's table gives them.
TEST(TextEncoding, Windows1252ToUtf8AndBack) {
    const struct {
        std::string_view stored;
        std::string_view utf8;
    } cases[] = {
        {"plain ASCII", "plain ASCII"},
        {"caf\xE9 \x80", "caf\xC3\xA9 \xE2\x82\xAC"},                         // "café €"
        {"\x8A\x9F\xFF", "\xC5\xA0\xC5\xB8\xC3\xBF"},                         // Š Ÿ ÿ
        {"\x85\x99", "\xE2\x80\xA6\xE2\x84\xA2"},                             // … ™
        {"\xA0\xD7", "\xC2\xA0\xC3\x97"},                                     // no-break space, ×
        {"\x81\x8D\x8F\x90\x9D", "\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D"}, // unassigned: same-numbered controls
        {std::string_view("a\0b", 3), std::string_view("a\0b", 3)},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.stored)));
        EXPECT_EQ(Utf8FromWindows1252(c.stored), c.utf8);
        std::string stored = "sentinel";
        EXPECT_TRUE(Windows1252FromUtf8(c.utf8, &stored));
        EXPECT_EQ(stored, c.stored);
    }
}

// Every byte survives the trip to UTF-8 and back: stored values stay byte-identical.
TEST(TextEncoding, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    std::string back;
    ASSERT_TRUE(Windows1252FromUtf8(Utf8FromWindows1252(all), &back));
    EXPECT_EQ(back, all);
}

// A character outside the code page, or broken UTF-8, is refused where it stands; nothing is written.
TEST(TextEncoding, RefusesWhatWindows1252CannotHold) {
    const struct {
        std::string_view utf8;
        std::size_t offset, length;
        char32_t character;
    } cases[] = {
        {"ab\xCE\xA9", 2, 2, 0x3A9},                      // Ω
        {"x\xE2\x82\xAC\xF0\x9F\x98\x80", 4, 4, 0x1F600}, // € fits, the emoji does not
        {"\xC2\x80", 0, 2, 0x80},                         // U+0080 is no Windows-1252 character
        {"caf\xC3", 3, 1, UnstorableText::kInvalid},      // cut short
        {"\xED\xA0\x80", 0, 1, UnstorableText::kInvalid}, // an encoded surrogate
        {"\xC0\xAF", 0, 1, UnstorableText::kInvalid},     // over-long
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.utf8)));
        std::string stored = "sentinel";
        UnstorableText fault;
        EXPECT_FALSE(Windows1252FromUtf8(c.utf8, &stored, &fault));
        EXPECT_EQ(stored, "sentinel");
        EXPECT_EQ(fault.offset, c.offset);
        EXPECT_EQ(fault.length, c.length);
        EXPECT_EQ(fault.character, c.character);
    }
}

TEST(TextEncoding, Utf16BothOrders) {
    std::string utf8;
    // "café €" and U+1F600 as a surrogate pair, little-endian.
    ASSERT_TRUE(Utf8FromUtf16(std::string_view("c\0a\0f\0\xE9\0 \0\xAC\x20\x3D\xD8\x00\xDE\0\0", 18), false, &utf8));
    EXPECT_EQ(utf8, std::string_view("caf\xC3\xA9 \xE2\x82\xAC\xF0\x9F\x98\x80\0", 14));
    ASSERT_TRUE(Utf8FromUtf16(std::string_view("\0A\x20\xAC", 4), true, &utf8));
    EXPECT_EQ(utf8, "A\xE2\x82\xAC");

    std::size_t bad = 99;
    utf8 = "sentinel";
    EXPECT_FALSE(Utf8FromUtf16(std::string_view("a\0\x00\xD8"
                                                "b\0",
                                                6),
                               false, &utf8, &bad)); // lone high half
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(Utf8FromUtf16(std::string_view("a\0\x00\xDC", 4), false, &utf8, &bad)); // lone low half
    EXPECT_EQ(bad, 2u);
    EXPECT_FALSE(Utf8FromUtf16(std::string_view("a\0b", 3), false, &utf8, &bad));
    EXPECT_EQ(bad, 2u);
    EXPECT_EQ(utf8, "sentinel");
}

// A refused character is named by itself and its number, or by its number alone where showing it
// could harm the terminal or the message.
TEST(TextEncoding, NamesTheRefusedCharacter) {
    EXPECT_EQ(CharacterName(0x3A9), "'\xCE\xA9' (U+03A9)");
    EXPECT_EQ(CharacterName(0x1F600), "'\xF0\x9F\x98\x80' (U+1F600)");
    EXPECT_EQ(CharacterName(0x85), "U+0085");   // a control
    EXPECT_EQ(CharacterName(0x202E), "U+202E"); // turns the rest of the line around
    EXPECT_EQ(CharacterName(0x301), "U+0301");  // would join the quote

    UnstorableText omega{2, 2, 0x3A9};
    EXPECT_EQ(UnstorableReason(omega, "UTF-8"), "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings "
                                                "hold Windows-1252 (Western European) text");
    EXPECT_EQ(UnstorableReason(omega, "UTF-8", false),
              "the character U+03A9 cannot be stored: the settings hold Windows-1252 (Western European) text");
    EXPECT_EQ(UnstorableReason(UnstorableText{}, "UTF-16"), "the text is not valid UTF-16");
}

// The terminal boundary in a UTF-8 locale (the "C" locale counts as one).
TEST(TextEncoding, TerminalInUtf8) {
    if (TerminalEncoding() != "UTF-8")
        GTEST_SKIP() << "the locale's character set is " << TerminalEncoding();
    std::string stored, problem;
    ASSERT_TRUE(Windows1252FromTerminal("caf\xC3\xA9 \xE2\x82\xAC", &stored, &problem)) << problem;
    EXPECT_EQ(stored, "caf\xE9 \x80");
    EXPECT_EQ(TerminalFromWindows1252(stored), "caf\xC3\xA9 \xE2\x82\xAC");
    EXPECT_FALSE(Windows1252FromTerminal("\xCE\xA9", &stored, &problem));
    EXPECT_EQ(problem, "the character '\xCE\xA9' (U+03A9) cannot be stored: the settings hold Windows-1252 "
                       "(Western European) text");
    EXPECT_FALSE(Windows1252FromTerminal("\xE9t\xE9", &stored, &problem)); // Latin-1 bytes from a wrong locale
    EXPECT_EQ(problem, "the text is not valid UTF-8");
    EXPECT_EQ(FileSystemPathFromWindows1252("/tmp/caf\xE9/"), "/tmp/caf\xC3\xA9/");
}

} // namespace
