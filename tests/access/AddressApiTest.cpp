/*
 * Checks the address range calls of the script library by comparing the stored bytes, the
 * variables of the script block and the message shown. A stored list is a 32-bit count followed by
 * 8 bytes for each range, To before From, all little-endian. A script sees the same list as lines
 * "FROM to TO" in CONNECTIONS and as letters in SECURITY, which stand for three common ranges.
 * WiseGetAddress and WiseSetAddress convert between the two forms, while the add and delete calls
 * edit the CONNECTIONS text that a later set stores. Refusals return 1 with a message and must
 * leave the list as it was.
 */
#include "access/AddressApi.h"

#include "tests/access/AccessTest.h"

#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using testing_support::Hex;

namespace {

const char kLoopback[] = "01 00 00 7F 01 00 00 7F"; // To, then From
const char kNet192[] = "FF FF A8 C0 00 00 A8 C0";
const char kNet10[] = "FF FF FF 0A 00 00 00 0A";

// The base fixture creates the "\Resources\Security" key for each test, so a test that needs it
// missing has to delete it.
class HlpAddressApi : public AccessTest {};

// The letters follow the order of the stored ranges, not the alphabet: C, A, B in the store reads
// as "CAB". A range that became a letter leaves no line in CONNECTIONS.
TEST_F(HlpAddressApi, CommonRangesBecomeLettersInStoredOrder) {
    const struct {
        std::vector<std::uint8_t> stored;
        const char* security;
    } cases[] = {
        {Concat({Hex("03 00 00 00"), Hex(kLoopback), Hex(kNet192), Hex(kNet10)}), "ABC"},
        {Concat({Hex("03 00 00 00"), Hex(kNet10), Hex(kLoopback), Hex(kNet192)}), "CAB"},
    };
    for (const auto& c : cases) {
        PutBinary(kSecurityKey, "Default Group", c.stored);
        TestBlock b;
        EXPECT_EQ(WiseGetAddress(b.Get()), 0);
        // Both variables are made even when one of them is empty, CONNECTIONS first.
        EXPECT_EQ(b.Keywords(), (std::vector<std::string>{"CONNECTIONS", "SECURITY"}));
        EXPECT_EQ(b.Value("CONNECTIONS"), "");
        EXPECT_EQ(b.Value("SECURITY"), c.security);
    }
}

TEST_F(HlpAddressApi, OtherRangesBecomeLines) {
    PutBinary(kSecurityKey, "Default Group", Concat({Hex("02 00 00 00"), Hex("09 01 01 0A 01 01 01 0A"), Hex(kNet10)}));
    TestBlock b;
    WiseGetAddress(b.Get());
    EXPECT_EQ(b.Value("CONNECTIONS"), "10.1.1.1 to 10.1.1.9\r\n");
    EXPECT_EQ(b.Value("SECURITY"), "C");
}

TEST_F(HlpAddressApi, MissingKeyOrValueGivesEmptyTexts) {
    // The key exists at this point but holds no "Default Group" value; the second half of the test
    // removes the key itself.
    TestBlock b;
    WiseGetAddress(b.Get());
    EXPECT_EQ(b.Value("CONNECTIONS"), "");
    EXPECT_EQ(b.Value("SECURITY"), "");
    DeleteKey(kSecurityKey);
    TestBlock c;
    WiseGetAddress(c.Get());
    // Both variables are still made, so a script never reads leftovers of an earlier call in their
    // place.
    EXPECT_EQ(c.Count(), 2u);
}

TEST_F(HlpAddressApi, SetStoresTheLinesThenTheCommonRangesInLetterOrder) {
    // SECURITY names C twice and out of order, yet the store gets each common range once, as A, B,
    // C, behind the three lines: 3 + 3 gives the count of 6.
    TestBlock b{{"CONNECTIONS", "10.1.1.1 to 10.1.1.9\r\n172.16.0.1 to 172.16.0.2\r\n1.2.3.4 to 1.2.3.4"},
                {"SECURITY", "CBAC"}};
    WiseSetAddress(b.Get());
    EXPECT_EQ(Get(kSecurityKey, "Default Group"),
              Concat({Hex("06 00 00 00"), Hex("09 01 01 0A 01 01 01 0A"), Hex("02 00 10 AC 01 00 10 AC"),
                      Hex("04 03 02 01 04 03 02 01"), Hex(kLoopback), Hex(kNet192), Hex(kNet10)}));
}

TEST_F(HlpAddressApi, EmptyTextsStoreACountOfZero) {
    TestBlock b;
    WiseSetAddress(b.Get());
    // An empty list is written as a value of four zero bytes; the value is not left out.
    EXPECT_EQ(Get(kSecurityKey, "Default Group"), Hex("00 00 00 00"));
}

TEST_F(HlpAddressApi, ALoopbackLineComesBackAsItsLetter) {
    // The store does not record whether a range came from a line or a letter, so reading back
    // turns any line equal to a common range into its letter.
    TestBlock b{{"CONNECTIONS", "127.0.0.1 to 127.0.0.1\r\n"}};
    WiseSetAddress(b.Get());
    TestBlock get;
    WiseGetAddress(get.Get());
    EXPECT_EQ(get.Value("CONNECTIONS"), "");
    EXPECT_EQ(get.Value("SECURITY"), "A");
}

// A blank line, or a list written with LF alone, loses none of the ranges after it.
TEST_F(HlpAddressApi, BlankLinesAreSkippedAndABareLineFeedEndsALine) {
    // Covers an empty line at the start, one between ranges, one of spaces only, lines ended by LF
    // alone and a last line without an end. Spaces alone count as blank, whereas a line holding a
    // tab is refused in the next test.
    TestBlock b{{"CONNECTIONS",
                 "\r\n1.1.1.1 to 1.1.1.2\r\n\r\n   \r\n2.2.2.2 to 2.2.2.3\n3.3.3.3 to 3.3.3.4\n\n4.4.4.4 to 4.4.4.5"}};
    EXPECT_EQ(WiseSetAddress(b.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    EXPECT_EQ(Get(kSecurityKey, "Default Group"),
              Concat({Hex("04 00 00 00"), Hex("02 01 01 01 01 01 01 01"), Hex("03 02 02 02 02 02 02 02"),
                      Hex("04 03 03 03 03 03 03 03"), Hex("05 04 04 04 04 04 04 04")}));
}

// A line that is not "FROM to TO" of two dotted-quad addresses would be stored as 255.255.255.255,
// or end the list: the whole call is refused, naming the line, and the store keeps what it had.
TEST_F(HlpAddressApi, ALineThatIsNotARangeIsRefusedNamingIt) {
    // Stores a range first, so that a refused call which cleared or rewrote the list would show up
    // in the export.
    PutBinary(kSecurityKey, "Default Group", Concat({Hex("01 00 00 00"), Hex(kNet10)}));
    // The message makes control characters visible, a CR as \r and a tab as \x09, and cuts a long
    // line: of 100 characters it quotes 60 and adds "...". In the second case the bad line stands
    // between two good ones, which must not be stored either.
    const struct {
        std::string connections;
        std::string line; // as the message quotes it
    } cases[] = {
        {"999.1.1.1 to banana\r\n", "\"999.1.1.1 to banana\""},
        {"1.1.1.1 to 1.1.1.2\r\nnonsense\r\n2.2.2.2 to 2.2.2.3\r\n", "\"nonsense\""},
        {"1.1.1.1 - 1.1.1.2", "\"1.1.1.1 - 1.1.1.2\""},
        {"1.1.1.1 to 1.1.1.256", "\"1.1.1.1 to 1.1.1.256\""},
        {"1.1.1.1 to 1.1.1.2 \r\n", "\"1.1.1.1 to 1.1.1.2 \""},
        {"1.1.1.1 to 1.1.1.2\r", "\"1.1.1.1 to 1.1.1.2\\r\""}, // a CR alone ends no line
        {"1.1.1.1 to 1.1.1.2\r3.3.3.3 to 3.3.3.4", "\"1.1.1.1 to 1.1.1.2\\r3.3.3.3 to 3.3.3.4\""},
        {"1.1.1.1to1.1.1.2", "\"1.1.1.1to1.1.1.2\""},
        {"\t\r\n", "\"\\x09\""},
        {std::string(100, 'x'), "\"" + std::string(60, 'x') + "...\""},
    };
    // One export serves all cases, since none of them may change the store.
    const std::string before = Export();
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", c.connections}, {"SECURITY", "AB"}};
        EXPECT_EQ(WiseSetAddress(b.Get()), 1) << c.connections;
        // TakeMessage joins all messages shown, so this comparison also fails if a second one
        // appears.
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: CONNECTIONS: the line " + c.line +
                                     " is not a range such as 10.0.0.1 to 10.0.0.9. Nothing was changed.");
        EXPECT_EQ(Export(), before) << c.connections;
    }
}

// The page stores a From above its To as it is; so does the library, and such a stored range reads,
// edits and stores back unchanged.
TEST_F(HlpAddressApi, AFromAboveItsToIsKept) {
    const auto reversed = Concat({Hex("01 00 00 00"), Hex("01 00 00 0A 09 00 00 0A")}); // 10.0.0.9 to 10.0.0.1
    PutBinary(kSecurityKey, "Default Group", reversed);
    TestBlock b;
    WiseGetAddress(b.Get());
    EXPECT_EQ(b.Value("CONNECTIONS"), "10.0.0.9 to 10.0.0.1\r\n");
    SetScriptVariable(b.Get(), "FROMIP", "255.255.255.255");
    SetScriptVariable(b.Get(), "TOIP", "0.0.0.0");
    EXPECT_EQ(WiseAddAddress(b.Get()), 0);
    EXPECT_EQ(WiseSetAddress(b.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    EXPECT_EQ(Get(kSecurityKey, "Default Group"),
              Concat({Hex("02 00 00 00"), Hex("01 00 00 0A 09 00 00 0A"), Hex("00 00 00 00 FF FF FF FF")}));
}

/// `count` range lines "10.0.X.Y to 10.0.9.9", each ended by "\r\n".
std::string RangeLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += RangeLine("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "10.0.9.9");
    return lines;
}

// A group holds 256 ranges, the common ranges of SECURITY among them, and "CONNECTIONS" is read up to
// 9216 characters: a list beyond either is refused whole, saying what fits, never stored cut.
TEST_F(HlpAddressApi, AListBeyondWhatAGroupHoldsIsRefusedWhole) {
    const auto old = Concat({Hex("01 00 00 00"), Hex(kNet10)});
    std::string tooLong; // 400 short lines, 10180 characters: the read would cut one in the middle
    for (int i = 0; i < 400; ++i)
        tooLong += "10.1.1." + std::to_string(i % 200) + " to 10.1.1.200\r\n";
    // Stops the test if the limit is ever raised past this text, since the last case would then no
    // longer test the length. The text also holds more than 256 ranges, so the expected message
    // shows that the length is judged first.
    ASSERT_GT(tooLong.size(), kMaxConnectionsText);
    // The limit applies to the sum: 253 lines and three letters make 256 and fit, while 255 and
    // two make 257. In "CCBA" the repeated C counts once, so 254 lines and three common ranges
    // make 257.
    const struct {
        std::string connections;
        const char* security;
        std::string refusal; // empty: stored
        std::uint32_t stored;
    } cases[] = {
        {RangeLines(256), "", "", 256},
        {RangeLines(253), "CBA", "", 256},
        {RangeLines(257), "", "CONNECTIONS: 257 ranges; a group holds at most 256.", 0},
        {RangeLines(300), "", "CONNECTIONS: 300 ranges; a group holds at most 256.", 0},
        {RangeLines(255), "AB",
         "CONNECTIONS: 255 ranges and 2 common ranges of SECURITY make 257; a group holds at most 256.", 0},
        {RangeLines(254), "CCBA",
         "CONNECTIONS: 254 ranges and 3 common ranges of SECURITY make 257; a group holds at most 256.", 0},
        {tooLong, "", "CONNECTIONS: the text is longer than 9216 characters.", 0},
    };
    for (const auto& c : cases) {
        // Written anew for each case, because a case that succeeds replaces the list.
        PutBinary(kSecurityKey, "Default Group", old);
        const std::string before = Export();
        TestBlock b{{"CONNECTIONS", c.connections}, {"SECURITY", c.security}};
        EXPECT_EQ(WiseSetAddress(b.Get()), c.refusal.empty() ? 0 : 1) << c.refusal;
        if (c.refusal.empty()) {
            EXPECT_EQ(TakeMessage(), "");
            auto stored = Get(kSecurityKey, "Default Group");
            ASSERT_TRUE(stored);
            // Four bytes of count and 8 for each range: 256 ranges take 2052 bytes.
            EXPECT_EQ(stored->size(), 4u + 8u * c.stored);
            // The count 256 in little-endian form; both cases that succeed store exactly that
            // many.
            EXPECT_EQ(std::vector<std::uint8_t>(stored->begin(), stored->begin() + 4), Hex("00 01 00 00"));
        } else {
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal + " Nothing was changed.");
            EXPECT_EQ(Export(), before) << c.refusal;
        }
    }
}

// Adding to a list that holds 256 ranges, or to one longer than is read (which would be set back
// cut), is refused; the list stays as it was.
TEST_F(HlpAddressApi, AddToAFullOrOverlongListIsRefused) {
    // One character over the limit. The text is no range either, but the expected refusal names
    // its length.
    std::string tooLong(kMaxConnectionsText + 1, 'x');
    // 255 lines leave room for exactly one more, and 256 leave none.
    const struct {
        std::string connections;
        std::string refusal; // empty: added
    } cases[] = {
        {RangeLines(255), ""},
        {RangeLines(256), "CONNECTIONS: the list holds 256 ranges, the most a group holds. The line was not added."},
        {tooLong, "CONNECTIONS: the text is longer than 9216 characters. Nothing was changed."},
    };
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", c.connections}, {"FROMIP", "10.9.9.1"}, {"TOIP", "10.9.9.2"}};
        EXPECT_EQ(WiseAddAddress(b.Get()), c.refusal.empty() ? 0 : 1) << c.refusal;
        if (c.refusal.empty()) {
            // The old text must stay in front unchanged, with only the new line behind it.
            EXPECT_EQ(b.Value("CONNECTIONS"), c.connections + "10.9.9.1 to 10.9.9.2\r\n");
            EXPECT_EQ(TakeMessage(), "");
        } else {
            EXPECT_EQ(b.Value("CONNECTIONS"), c.connections);
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal);
        }
    }
    // Deleting from an overlong list would set it back cut, too.
    TestBlock del{{"CONNECTIONS", tooLong}, {"CONNECTION", "10.9.9.1 to 10.9.9.2"}};
    EXPECT_EQ(WiseDeleteAddress(del.Get()), 1);
    EXPECT_EQ(del.Value("CONNECTIONS"), tooLong);
    EXPECT_EQ(TakeMessage(), "Norvo Tamble: CONNECTIONS: the text is longer than 9216 characters. Nothing was changed.");
}

// A list whose last line has no line end (what a shell's $(...) leaves) gets one before the new
// line, so the two do not run together into one line that is no range.
TEST_F(HlpAddressApi, AddEndsTheLastLineFirst) {
    // A lone CR at the end is completed to CR LF instead of getting a second line end, and a line
    // ended by LF keeps it. An empty list gets no blank line in front.
    const struct {
        const char* connections;
        const char* after;
    } cases[] = {
        {"10.0.0.1 to 10.0.0.2", "10.0.0.1 to 10.0.0.2\r\n10.0.0.5 to 10.0.0.6\r\n"},
        {"10.0.0.1 to 10.0.0.2\r\n", "10.0.0.1 to 10.0.0.2\r\n10.0.0.5 to 10.0.0.6\r\n"},
        {"10.0.0.1 to 10.0.0.2\n", "10.0.0.1 to 10.0.0.2\n10.0.0.5 to 10.0.0.6\r\n"},
        {"10.0.0.1 to 10.0.0.2\r", "10.0.0.1 to 10.0.0.2\r\n10.0.0.5 to 10.0.0.6\r\n"}, // $(...) of a CR LF file
        {"", "10.0.0.5 to 10.0.0.6\r\n"},
    };
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", c.connections}, {"FROMIP", "10.0.0.5"}, {"TOIP", "10.0.0.6"}};
        EXPECT_EQ(WiseAddAddress(b.Get()), 0);
        EXPECT_EQ(b.Value("CONNECTIONS"), c.after) << c.connections;
    }
    TestBlock set{{"CONNECTIONS", "10.0.0.1 to 10.0.0.2"}, {"FROMIP", "10.0.0.5"}, {"TOIP", "10.0.0.6"}};
    WiseAddAddress(set.Get());
    EXPECT_EQ(WiseSetAddress(set.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    EXPECT_EQ(Get(kSecurityKey, "Default Group"),
              Hex("02 00 00 00 02 00 00 0A 01 00 00 0A 06 00 00 0A 05 00 00 0A"));
}

TEST_F(HlpAddressApi, AStoredCountBeyondTheRecordOrTheValueReadsOnlyTheWholeRangesThatFit) {
    // Count 300 over 300 pairs of 1.0.0.1 (From) to 1.0.0.2 (To): only 256 have a place.
    std::vector<std::uint8_t> many = Hex("2C 01 00 00");
    for (int i = 0; i < 300; ++i) {
        auto pair = Hex("02 00 00 01 01 00 00 01");
        many.insert(many.end(), pair.begin(), pair.end());
    }
    PutBinary(kSecurityKey, "Default Group", many);
    TestBlock b;
    WiseGetAddress(b.Get());
    std::string expected;
    for (int i = 0; i < 256; ++i)
        expected += "1.0.0.1 to 1.0.0.2\r\n";
    EXPECT_EQ(b.Value("CONNECTIONS"), expected);

    // Count 3 over one and a half pairs: the whole pair only.
    PutBinary(kSecurityKey, "Default Group", Concat({Hex("03 00 00 00"), Hex(kNet10), Hex("01 00 00 7F")}));
    TestBlock cut;
    WiseGetAddress(cut.Get());
    EXPECT_EQ(cut.Value("CONNECTIONS"), "");
    EXPECT_EQ(cut.Value("SECURITY"), "C");
}

// Uses a suite name of its own, since GoogleTest does not allow TEST and TEST_F to share one.
TEST(HlpAddressLines, DottedQuads) {
    // An address is four parts from 0 to 255 with nothing around them. Too few or too many parts,
    // an empty part, a space on either side and the four-digit part "0001" all fail.
    const struct {
        const char* text;
        std::uint32_t value;
    } cases[] = {
        {"10.1.2.3", 0x0A010203u},  {"0.0.0.0", 0u},           {"255.255.255.254", 0xFFFFFFFEu},
        {"256.1.1.1", 0xFFFFFFFFu}, {"1.2.3", 0xFFFFFFFFu},    {"1.2.3.4.5", 0xFFFFFFFFu},
        {" 1.2.3.4", 0xFFFFFFFFu},  {"1.2.3.4 ", 0xFFFFFFFFu}, {"a.b.c.d", 0xFFFFFFFFu},
        {"", 0xFFFFFFFFu},          {"1..2.3", 0xFFFFFFFFu},   {"0001.2.3.4", 0xFFFFFFFFu},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ParseDottedQuad(c.text), c.value) << c.text;
        // The reader behind it tells the address 255.255.255.255 from a text that is none.
        EXPECT_EQ(ReadDottedQuad(c.text), c.value == 0xFFFFFFFFu ? std::nullopt : std::optional(c.value)) << c.text;
    }
    // Kept out of the table, whose check takes 0xFFFFFFFF to mean that the text is no address.
    EXPECT_EQ(ReadDottedQuad("255.255.255.255"), 0xFFFFFFFFu);
    // The first part is the highest byte: C0 A8 FF 01 gives 192, 168, 255, 1.
    EXPECT_EQ(DottedQuad(0xC0A8FF01u), "192.168.255.1");
}

TEST_F(HlpAddressApi, AddAppendsTheLineOfTwoAddresses) {
    TestBlock b{{"CONNECTIONS", "1.1.1.1 to 1.1.1.2\r\n"}, {"FROMIP", "10.0.0.1"}, {"TOIP", "10.0.0.255"}};
    EXPECT_EQ(WiseAddAddress(b.Get()), 0);
    EXPECT_EQ(b.Value("CONNECTIONS"), "1.1.1.1 to 1.1.1.2\r\n10.0.0.1 to 10.0.0.255\r\n");
    // Without a CONNECTIONS variable the call makes one, behind the two already in the block.
    TestBlock fresh{{"FROMIP", "1.1.1.1"}, {"TOIP", "1.1.1.1"}};
    WiseAddAddress(fresh.Get());
    EXPECT_EQ(fresh.Keywords(), (std::vector<std::string>{"FROMIP", "TOIP", "CONNECTIONS"}));
    EXPECT_EQ(TakeMessage(), "");
}

// An address the list could not store is refused, naming it; the list stays as it was.
TEST_F(HlpAddressApi, AddRefusesATextThatIsNoAddress) {
    // The texts are taken as they are: a leading space or a trailing CR LF is refused, not
    // trimmed, and the message quotes it visibly.
    const struct {
        const char* from;
        const char* to;
        const char* refusal;
    } cases[] = {
        {"x", "10.0.0.1", "FROMIP: \"x\""},
        {"10.0.0.1", "10.0.0.300", "TOIP: \"10.0.0.300\""},
        {"", "10.0.0.1", "FROMIP: \"\""},
        {"10.0.0.1", " 10.0.0.2", "TOIP: \" 10.0.0.2\""},
        {"10.0.0.1\r\n", "10.0.0.2", "FROMIP: \"10.0.0.1\\r\\n\""},
        {"10.0.0", "10.0.0.2", "FROMIP: \"10.0.0\""},
    };
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", "1.1.1.1 to 1.1.1.2\r\n"}, {"FROMIP", c.from}, {"TOIP", c.to}};
        EXPECT_EQ(WiseAddAddress(b.Get()), 1) << c.from << " " << c.to;
        EXPECT_EQ(b.Value("CONNECTIONS"), "1.1.1.1 to 1.1.1.2\r\n");
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + std::string(c.refusal) +
                                     " is not an address such as 10.0.0.1. Nothing was changed.");
    }
    // A refused add must not leave an empty CONNECTIONS behind, so the block keeps its two
    // variables.
    TestBlock none{{"FROMIP", "x"}, {"TOIP", "y"}};
    EXPECT_EQ(WiseAddAddress(none.Get()), 1);
    EXPECT_EQ(none.Count(), 2u); // no CONNECTIONS made
}

TEST_F(HlpAddressApi, AddBeyondTheListsRoomIsRefusedWithAMessage) {
    // Leaves room for 10 characters, while the new line needs 22 with its line end.
    std::string full(kMaxConnectionsText - 10, 'x');
    TestBlock b{{"CONNECTIONS", full}, {"FROMIP", "10.0.0.1"}, {"TOIP", "10.0.0.2"}};
    EXPECT_EQ(WiseAddAddress(b.Get()), 1);
    EXPECT_EQ(b.Value("CONNECTIONS"), full);
    // Has to be an ASSERT: the lines below index the first message, which would be out of bounds
    // if none was shown.
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_EQ(m_presenter.messages[0].title, "Norvo Tamble");
    EXPECT_EQ(m_presenter.messages[0].text, "The list is full: at most 9216 characters. The line was not added.");
}

TEST_F(HlpAddressApi, DeleteRemovesOnlyAWholeEqualLine) {
    const struct {
        const char* connections;
        const char* connection;
        const char* after;
    } cases[] = {
        {"1.1.1.1 to 1.1.1.2\r\n10.1.1.1 to 10.1.1.9\r\n2.2.2.2 to 2.2.2.3\r\n", "10.1.1.1 to 10.1.1.9",
         "1.1.1.1 to 1.1.1.2\r\n2.2.2.2 to 2.2.2.3\r\n"},
        // The text also ends an earlier, longer line; only the equal line goes.
        {"110.1.1.1 to 10.1.1.9\r\n10.1.1.1 to 10.1.1.9\r\n", "10.1.1.1 to 10.1.1.9", "110.1.1.1 to 10.1.1.9\r\n"},
        {"1.1.1.1 to 1.1.1.2\r\n10.1.1.1 to 10.1.1.9", "10.1.1.1 to 10.1.1.9", "1.1.1.1 to 1.1.1.2\r\n"},
        {"10.1.1.1 to 10.1.1.99\r\n", "10.1.1.1 to 10.1.1.9", "10.1.1.1 to 10.1.1.99\r\n"},
        {"10.1.1.1 to 10.1.1.9\r\n", "", "10.1.1.1 to 10.1.1.9\r\n"},
        // A list written with LF alone is walked line by line too.
        {"1.1.1.1 to 1.1.1.2\n10.1.1.1 to 10.1.1.9\n2.2.2.2 to 2.2.2.3\n", "10.1.1.1 to 10.1.1.9",
         "1.1.1.1 to 1.1.1.2\n2.2.2.2 to 2.2.2.3\n"},
        {"110.1.1.1 to 10.1.1.9\n10.1.1.1 to 10.1.1.9\r\n", "10.1.1.1 to 10.1.1.9", "110.1.1.1 to 10.1.1.9\n"},
        {"1.1.1.1 to 1.1.1.2\n10.1.1.1 to 10.1.1.9", "10.1.1.1 to 10.1.1.9", "1.1.1.1 to 1.1.1.2\n"},
    };
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", c.connections}, {"CONNECTION", c.connection}};
        EXPECT_EQ(WiseDeleteAddress(b.Get()), 0);
        EXPECT_EQ(b.Value("CONNECTIONS"), c.after) << c.connections;
    }
    // Deleting without a list succeeds and must not make a CONNECTIONS variable.
    TestBlock none{{"CONNECTION", "1.1.1.1 to 1.1.1.2"}};
    EXPECT_EQ(WiseDeleteAddress(none.Get()), 0);
    EXPECT_EQ(none.Count(), 1u);
}

TEST_F(HlpAddressApi, DeleteRefusesALineThatIsNotARange) {
    const std::string list = "1.1.1.1 to 1.1.1.2\r\nx\r\n10.1.1.1 to banana\r\n";
    const struct {
        const char* connection;
        const char* quoted;
    } cases[] = {
        {"x", "\"x\""},
        {"10.1.1.1 to banana", "\"10.1.1.1 to banana\""},
        {"1.1.1.1 to 1.1.1.2\r\n", "\"1.1.1.1 to 1.1.1.2\\r\\n\""}, // without its line end
    };
    for (const auto& c : cases) {
        TestBlock b{{"CONNECTIONS", list}, {"CONNECTION", c.connection}};
        EXPECT_EQ(WiseDeleteAddress(b.Get()), 1) << c.connection;
        EXPECT_EQ(b.Value("CONNECTIONS"), list);
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: CONNECTION: the line " + std::string(c.quoted) +
                                     " is not a range such as 10.0.0.1 to 10.0.0.9. Nothing was changed.");
    }
}

} // namespace
