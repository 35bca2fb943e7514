/*
 * Checks the text helpers against literal inputs and results: number parsing, placeholder filling
 * and case folding. Two foldings are kept apart: CompareNoCase leaves bytes above ASCII alone,
 * while the functions for Windows-1252 fold accented letters too. The tests share no state and
 * need no order.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

using namespace platform;

// Blanks and a sign may lead, reading stops at the first other character, and no digits give 0.
// Overflow wraps at 32 bits: 4294967297 is 2^32 + 1 and reads as 1.
TEST(DecimalValue, ReadsLikeTheCRuntime) {
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {{"8080", 8080}, {"  25", 25}, {"-3x", -3},   {"+7", 7},
                 {"FTP", 0},     {"", 0},      {"12 34", 12}, {"4294967297", 1}};
    for (const auto& c : cases)
        EXPECT_EQ(DecimalValue(c.text), c.value) << c.text;
}

TEST(FormatMessageText, FillsPlaceholdersByPosition) {
    EXPECT_EQ(FormatMessageText("The port %1 is in use by %2.", {"25", "SMTP"}), "The port 25 is in use by SMTP.");
    // A placeholder without an argument stays as written: two arguments leave %3 in the result.
    EXPECT_EQ(FormatMessageText("%2%1%3", {"a", "b"}), "ba%3");
    EXPECT_EQ(FormatMessageText("100%", {}), "100%");
}

TEST(CompareNoCase, FoldsAsciiOnly) {
    EXPECT_EQ(CompareNoCase("Resources", "RESOURCES"), 0);
    // Digits compare as text, so 1090 sorts before 25 because '1' is below '2'.
    EXPECT_LT(CompareNoCase("1090", "25"), 0);
    EXPECT_LT(CompareNoCase("25", "7000"), 0);
    EXPECT_NE(CompareNoCase("\xC4", "\xE4"), 0);
}

// The list search folds every letter Windows-1252 has in both cases, and nothing else.
TEST(ToLowerWindows1252, FoldsTheLettersOfTheCodePage) {
    const struct {
        unsigned char upper, lower;
    } pairs[] = {{'A', 'a'},   {'Z', 'z'},   {0xC0, 0xE0}, {0xC9, 0xE9}, {0xD6, 0xF6}, {0xD8, 0xF8},
                 {0xDE, 0xFE}, {0x8A, 0x9A}, {0x8C, 0x9C}, {0x8E, 0x9E}, {0x9F, 0xFF}};
    for (const auto& p : pairs) {
        EXPECT_EQ(static_cast<unsigned char>(ToLowerWindows1252(static_cast<char>(p.upper))), p.lower) << +p.upper;
        EXPECT_EQ(static_cast<unsigned char>(ToLowerWindows1252(static_cast<char>(p.lower))), p.lower) << +p.lower;
    }
    // The multiplication sign, sharp s, micro sign, the ordinals, digits and signs stay.
    for (int same : {0xD7, 0xDF, 0xB5, 0xAA, 0xBA, 0x80, 0x40, 0x5B, 0x31})
        EXPECT_EQ(static_cast<unsigned char>(ToLowerWindows1252(static_cast<char>(same))), same) << same;
}

TEST(StartsWithNoCaseWindows1252, ComparesThePrefixOnly) {
    EXPECT_TRUE(StartsWithNoCaseWindows1252("CAF\xC9 Net", "caf\xE9"));
    EXPECT_TRUE(StartsWithNoCaseWindows1252("\x8Akoda", "\x9A"));
    EXPECT_TRUE(StartsWithNoCaseWindows1252("any", ""));
    EXPECT_FALSE(StartsWithNoCaseWindows1252("caf", "caf\xE9"));
    // These two lie 0x20 apart like many letter pairs, but are the division and multiplication
    // signs.
    EXPECT_FALSE(StartsWithNoCaseWindows1252("\xF7x", "\xD7"));
}
