// The folded search find scans with: the first place of a lower-case needle in a text, letter
// case ignored (ASCII), from a given place on; the sixteen-at-a-time scan against the plain one.

#include "cache/CacheFoldedSearch.h"
#include "platform/Text.h"

#include <gtest/gtest.h>
#include <string>
#include <string_view>

using namespace cache;

namespace {

TEST(CacheFoldedSearch, ContainsIgnoringLetterCase) {
    const struct {
        std::string_view text, needle;
        bool found;
    } cases[] = {
        {"http://Example.COM/a", "example.com", true},
        {"http://x/a", "", true},
        {"http://x/a", "x/a/", false},
        {"http://x/aB", "ab", true},
        {"ab", "abc", false},
        {"http://x/%41", "%41", true},
        {"http://a.example/a", "E/A", true},
        {"xxa", "xa", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContainsFolded(c.text, platform::ToLowerAscii(c.needle)), c.found) << c.text << " " << c.needle;
}

TEST(CacheFoldedSearch, FindsTheFirstPlaceFromWhereItIsAsked) {
    // Every place in texts either side of the sixteen-byte steps of the scan.
    for (std::size_t length = 3; length <= 40; ++length) {
        for (std::size_t at = 0; at + 3 <= length; ++at) {
            std::string text(length, 'x');
            text.replace(at, 3, "AbC");
            EXPECT_EQ(FindFolded(text, "abc", 0), at) << length;
            EXPECT_EQ(FindFolded(text, "abc", at), at) << length;
            EXPECT_EQ(FindFolded(text, "abc", at + 1), std::string_view::npos) << length;
            EXPECT_EQ(FindFolded(text, "c", 0), at + 2) << length;
            EXPECT_EQ(FindFolded(text, "abd", 0), std::string_view::npos) << length;
        }
    }
    constexpr std::size_t npos = std::string_view::npos;
    const struct {
        std::string_view text, needle;
        std::size_t from, found;
    } cases[] = {
        {"0123456789abcdef0123456789ABCDEF-abca", "abca", 0, 33}, // first byte = last byte
        {"zz A@C zz", "a`c", 0, npos},   // '@' and '`' differ in 0x20 alone, yet are no letters
        {"zz [x] zz", "{x}", 0, npos},
        {"\xC1\xC1\xC1", "\xE1", 0, npos}, // not ASCII letters: no case
        {"\xE1", "\xE1", 0, 0},
        {"ab", "abc", 0, npos},
        {"abc", "", 2, 2},
        {"abc", "", 4, npos},
        {"abc", "c", 3, npos},
        {std::string_view("a\0B\0C", 5), std::string_view("b\0c", 3), 0, 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFolded(c.text, c.needle, c.from), c.found) << c.text << " / " << c.needle;
}

// The scan and the plain search agree on texts built of the bytes where folding can go wrong
// (letters of both cases, '@' '[' '`' '{' beside them, bytes of 0x80 and more), with the needle
// at every place either side of the sixteen-byte steps and from every start.
TEST(CacheFoldedSearch, ScanAgreesWithThePlainSearch) {
    const std::string_view alphabet("aAbZz@[`{\x80\xC1\xE1\xFF\0", 14);
    // Texts over the alphabet, from a fixed sequence; needles cut out of them (folded), so that
    // most are found somewhere, and needles folded from no text.
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    std::size_t compared = 0;
    for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 47, 64, 100}) {
        for (int round = 0; round < 12; ++round) {
            std::string text;
            for (std::size_t i = 0; i < length; ++i)
                text += alphabet[next() % (round < 6 ? 3 : alphabet.size())]; // few bytes: many matches
            for (std::size_t n : {0, 1, 2, 3, 15, 16, 17, 20}) {
                std::string needle;
                if (n <= length && round % 2 == 0) {
                    needle = platform::ToLowerAscii(text.substr(next() % (length - n + 1), n));
                } else {
                    for (std::size_t i = 0; i < n; ++i)
                        needle += platform::ToLowerAscii(alphabet[next() % alphabet.size()]);
                }
                for (std::size_t from = 0; from <= length + 1; ++from) {
                    ASSERT_EQ(FindFolded(text, needle, from), FindFoldedPlain(text, needle, from))
                        << "text of " << length << " bytes, needle of " << n << ", from " << from << ", round " << round;
                    ++compared;
                }
            }
        }
    }
    EXPECT_GT(compared, 10'000u);
}

} // namespace
