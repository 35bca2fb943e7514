/*
 * Checks how mail mappings travel between the MAPPINGS script variable, which has one "local <--
 * user!password@host:port" line per mapping, and the packed bytes of the POP3Check value.
 * WiseAddMapping and WiseDeleteMapping are checked for how they edit the text, WiseSetMappings for
 * parsing and storing it, and WiseGetMappings for turning stored bytes back into lines. Line
 * parsing is also tested alone through ParseMappingLines, which needs no store. Where input is
 * refused, the tests expect result 1, a message, and the list or the store as it was. Reading back
 * uses a fresh TestBlock, so the text must come from the store.
 */
#include "access/MailMappings.h"

#include "tests/access/AccessTest.h"

#include <cstdio>
#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using store::DecodeMailMappings;
using store::EncodeMailMappings;
using store::MailMappingEntry;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

class HlpMailMappings : public AccessTest {};

// Host "mail.isp.co" (11), port 110, user "joe.doe" (7), password "secret12" (8), local "joey" (4).
const char kMapping38[] = "0B 6D 61 69 6C 2E 69 73 70 2E 63 6F 6E 00 00 00 07 6A 6F 65 2E 64 6F 65"
                          "08 73 65 63 72 65 74 31 32 04 6A 6F 65 79";

// The text names the local user first, while the stored order is host, port, user, password, local
// user. Each text follows its length byte, and the port is four bytes with the lowest first, so
// 110 is 6E 00 00 00. The sizes add up to 12 + 4 + 8 + 9 + 5 = 38, with no closing byte after the
// last mapping.
TEST_F(HlpMailMappings, AMappingIsStoredInItsExactBytes) {
    TestBlock b{{"MAPPINGS", "joey <-- joe.doe!secret12@mail.isp.co:110\r\n"}};
    EXPECT_EQ(WiseSetMappings(b.Get()), 0);
    auto stored = Get(kPop3Key, "POP3Check");
    // Ending the test here keeps the lines below from dereferencing an empty result.
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 38u);
    EXPECT_EQ(*stored, Hex(kMapping38));

    TestBlock get;
    WiseGetMappings(get.Get());
    EXPECT_EQ(get.Value("MAPPINGS"), "joey <-- joe.doe!secret12@mail.isp.co:110\r\n");
}

TEST_F(HlpMailMappings, AnEmptyListIsTheSingleByteZero) {
    TestBlock b{{"MAPPINGS", ""}};
    WiseSetMappings(b.Get());
    // An empty list is still written as a value. Its zero byte sits where the first host's length
    // would be, and it reads back as no lines.
    EXPECT_EQ(Get(kPop3Key, "POP3Check"), Hex("00"));
    TestBlock get;
    WiseGetMappings(get.Get());
    EXPECT_EQ(get.Value("MAPPINGS"), "");
}

TEST_F(HlpMailMappings, WithoutThePop3KeyNothingIsStoredAndNothingListed) {
    // The key has to exist beforehand: storing does not create it, and reading without it gives an
    // empty text.
    DeleteKey(kPop3Key);
    TestBlock b{{"MAPPINGS", "a <-- b!c@d:1\r\n"}};
    WiseSetMappings(b.Get());
    EXPECT_FALSE(KeyExists(kPop3Key));
    TestBlock get;
    WiseGetMappings(get.Get());
    EXPECT_EQ(get.Value("MAPPINGS"), "");
}

TEST(HlpMappingLines, LinesSplitIntoTheirParts) {
    // The first space ends the local user, the next token is dropped as the arrow, and the rest is
    // split at "!" and the last "@". In "jo ey <-- joe!pw@host:110" the local user is therefore
    // "jo", "ey" is taken for the arrow, and the remote user becomes "<-- joe".
    const struct {
        const char* line;
        // The parts are given as host, port, remote user, password, local user, which is the
        // stored order and not that of the line.
        MailMappingEntry entry;
    } cases[] = {
        {"joey <-- joe!pw@host:110", {"host", "110", "joe", "pw", "joey"}},
        // A password may hold "@" and ":"; the host starts after the last "@".
        {"joey <-- joe!p@ss:w@host:110", {"host", "110", "joe", "p@ss:w", "joey"}},
        // A remote user may be an address.
        {"joey <-- joe@isp.example!pw@mail.isp.example:995",
         {"mail.isp.example", "995", "joe@isp.example", "pw", "joey"}},
        // Any token stands in the arrow's place.
        {"joey ==> joe!pw@host:110", {"host", "110", "joe", "pw", "joey"}},
        // Missing separators leave the later parts empty.
        {"joey <-- joe", {"", "", "joe", "", "joey"}},
        {"joey <-- joe!pw", {"", "", "joe", "pw", "joey"}},
        {"joey", {"", "", "", "", "joey"}},
        // A local user with a space loses the line's structure.
        {"jo ey <-- joe!pw@host:110", {"host", "110", "<-- joe", "pw", "jo"}},
    };
    for (const auto& c : cases) {
        auto entries = ParseMappingLines(c.line);
        // Without exactly one entry the test stops, as entries[0] below would be out of bounds on
        // an empty result.
        ASSERT_EQ(entries.size(), 1u) << c.line;
        EXPECT_EQ(entries[0], c.entry) << c.line;
    }
}

// A blank line, or a list written with LF alone, loses none of the mappings after it.
TEST(HlpMappingLines, BlankLinesAreSkippedAndABareLineFeedEndsALine) {
    EXPECT_EQ(ParseMappingLines("a <-- b!c@d:1\r\ne <-- f!g@h:2\r\n\r\ni <-- j!k@l:3\r\n").size(), 3u);
    EXPECT_EQ(ParseMappingLines("a <-- b!c@d:1\r\ne <-- f!g@h:2").size(), 2u);
    EXPECT_EQ(ParseMappingLines("").size(), 0u);
    EXPECT_EQ(ParseMappingLines("\r\n  \r\na <-- b!c@d:1").size(), 1u);
    auto lf = ParseMappingLines("a <-- b!c@d:1\n\ne <-- f!g@h:2\n");
    ASSERT_EQ(lf.size(), 2u);
    // A port of just "1" shows that nothing of the line end sticks to the last part of a line.
    EXPECT_EQ(lf[0].remotePort, "1");
    EXPECT_EQ(lf[1].localUser, "e");
}

TEST_F(HlpMailMappings, APasswordWithAnAtSignSurvivesStoringAndReading) {
    const std::string line = "joey <-- joe!p@ss@mail.example:110\r\n";
    TestBlock b{{"MAPPINGS", line}};
    WiseSetMappings(b.Get());
    // Each part is stored with its own length (0C is the 12 of "mail.example"), so the "@" in the
    // password needs no escaping. It matters only when the line is parsed again, and there the
    // last "@" decides.
    EXPECT_EQ(*Get(kPop3Key, "POP3Check"), Concat({Hex("0C"), Bytes("mail.example"), Hex("6E 00 00 00 03"),
                                                   Bytes("joe"), Hex("04"), Bytes("p@ss"), Hex("04"), Bytes("joey")}));
    TestBlock get;
    WiseGetMappings(get.Get());
    EXPECT_EQ(get.Value("MAPPINGS"), line);
}

// The value is seeded through the encoder so that the first read starts from stored bytes. The
// same block then feeds its text to WiseSetMappings unchanged, which shows that lines written by
// reading are accepted by storing.
TEST_F(HlpMailMappings, GetSetGetGivesTheSameText) {
    const std::string text = "joey <-- joe!pw@host:110\r\nann <-- a.b!x@pop.example:995\r\n";
    PutBinary(kPop3Key, "POP3Check", EncodeMailMappings(ParseMappingLines(text)));
    TestBlock b;
    WiseGetMappings(b.Get());
    EXPECT_EQ(b.Value("MAPPINGS"), text);
    WiseSetMappings(b.Get());
    TestBlock again;
    WiseGetMappings(again.Get());
    EXPECT_EQ(again.Value("MAPPINGS"), text);
}

TEST_F(HlpMailMappings, TextsLongerThanTheirFieldsAreCut) {
    // The texts are longer than their fields, and storing shortens them to 127, 63, 31 and 63
    // characters instead of refusing the line. Only the whole list and the port have limits that
    // lead to a refusal here.
    MailMappingEntry e{std::string(200, 'h'), "110" + std::string(20, 'x'), std::string(70, 'u'), std::string(40, 'p'),
                       std::string(70, 'l')};
    TestBlock b{{"MAPPINGS", MappingLine(e)}};
    WiseSetMappings(b.Get());
    auto stored = DecodeMailMappings(*Get(kPop3Key, "POP3Check"));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].remoteHost, std::string(127, 'h'));
    EXPECT_EQ(stored[0].remoteUser, std::string(63, 'u'));
    EXPECT_EQ(stored[0].remotePassword, std::string(31, 'p'));
    EXPECT_EQ(stored[0].localUser, std::string(63, 'l'));
    // The port is read from its leading digits, so the x characters after 110 do no harm.
    EXPECT_EQ(stored[0].remotePort, "110");
}

/// `count` mappings "uNNN <-- r!p@h:110", each 15 bytes stored, each line ended by "\r\n".
std::string MappingLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) {
        char local[16];
        // Three digits keep the name at four characters for counts up to 1000. The 15 bytes per
        // mapping rest on this: 2 for the host, 4 for the port, 2 each for user and password, 5
        // for the local user.
        std::snprintf(local, sizeof local, "u%03d", i);
        lines += std::string(local) + " <-- r!p@h:110\r\n";
    }
    return lines;
}

// The gateway reads 4096 bytes of "POP3Check", and "MAPPINGS" is read up to 16095 characters: a
// list beyond either is refused whole, saying what fits, never stored cut.
TEST_F(HlpMailMappings, AListBeyondTheStoredValueIsRefusedWhole) {
    // 273 mappings of 15 bytes take 4095 and one more makes 4110, past 4096. A line is 20
    // characters, so even 400 of them are 8000 and stay within the text limit; only the byte limit
    // refuses them. The run of x has no port either, yet the message is about its length, so that
    // check comes before the lines are looked at.
    const struct {
        std::string mappings;
        std::string refusal; // empty: stored
    } cases[] = {
        {MappingLines(273), ""}, // 4095 bytes
        {MappingLines(274), "MAPPINGS: 274 mappings take 4110 bytes, and the stored list holds 4096: the first 273 of "
                            "them fit."},
        {MappingLines(400), "MAPPINGS: 400 mappings take 6000 bytes, and the stored list holds 4096: the first 273 of "
                            "them fit."},
        {std::string(kMaxMappingsText + 1, 'x'), "MAPPINGS: the text is longer than 16095 characters."},
    };
    for (const auto& c : cases) {
        // Each case starts from the same one stored mapping, so a refusal that had stored a
        // shortened list would show up in the export.
        PutBinary(kPop3Key, "POP3Check", Hex(kMapping38));
        const std::string before = Export();
        TestBlock b{{"MAPPINGS", c.mappings}};
        EXPECT_EQ(WiseSetMappings(b.Get()), c.refusal.empty() ? 0 : 1) << c.refusal;
        if (c.refusal.empty()) {
            EXPECT_EQ(TakeMessage(), "");
            EXPECT_EQ(Get(kPop3Key, "POP3Check")->size(), 273u * 15u);
        } else {
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal + " Nothing was changed.");
            EXPECT_EQ(Export(), before) << c.refusal;
        }
    }
}

TEST_F(HlpMailMappings, AddToAFullOrOverlongListIsRefused) {
    // The added line also takes 15 bytes: after 272 mappings it brings the list to 4095, after 273
    // it would bring it to 4110. Adding thus applies the limit of the stored value although it
    // edits text. The two refusals close with different sentences, so the table holds those too.
    const std::string overlong(kMaxMappingsText + 1, 'x');
    const struct {
        std::string mappings;
        std::string refusal; // empty: added
    } cases[] = {
        {MappingLines(272), ""},
        {MappingLines(273), "MAPPINGS: the list is full: the stored list holds 4096 bytes. The line was not added."},
        {overlong, "MAPPINGS: the text is longer than 16095 characters. Nothing was changed."},
    };
    for (const auto& c : cases) {
        TestBlock b{{"MAPPINGS", c.mappings}, {"LOCALUSER", "u999"}, {"RPOP3USER", "r"},
                    {"RPOP3PASS", "p"},       {"RPOP3HOST", "h"},    {"RPOP3PORT", "110"}};
        EXPECT_EQ(WiseAddMapping(b.Get()), c.refusal.empty() ? 0 : 1) << c.refusal;
        if (c.refusal.empty()) {
            EXPECT_EQ(b.Value("MAPPINGS"), c.mappings + "u999 <-- r!p@h:110\r\n");
            EXPECT_EQ(TakeMessage(), "");
        } else {
            EXPECT_EQ(b.Value("MAPPINGS"), c.mappings);
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal);
        }
    }
    // Deleting has the same text limit, and an overlong list is handed back in full, not cut to
    // what was read.
    TestBlock del{{"MAPPINGS", overlong}, {"MAPPING", "u999 <-- r!p@h:110"}};
    EXPECT_EQ(WiseDeleteMapping(del.Get()), 1);
    EXPECT_EQ(del.Value("MAPPINGS"), overlong);
    EXPECT_EQ(TakeMessage(), "Norvo Tamble: MAPPINGS: the text is longer than 16095 characters. Nothing was changed.");
}

// A list whose last line has no line end (what a shell's $(...) leaves) gets one before the new
// line; run together, the two lines would be stored as one mapping with a garbage password.
TEST_F(HlpMailMappings, AddEndsTheLastLineFirst) {
    // A line feed alone already ends a line and is kept as it is. A carriage return alone does
    // not, so it is completed with a line feed. An empty list gets no line end in front, which
    // would leave a blank first line.
    const struct {
        const char* mappings;
        const char* after;
    } cases[] = {
        {"a <-- b!c@d:110", "a <-- b!c@d:110\r\nz <-- z!z@y:995\r\n"},
        {"a <-- b!c@d:110\r\n", "a <-- b!c@d:110\r\nz <-- z!z@y:995\r\n"},
        {"a <-- b!c@d:110\n", "a <-- b!c@d:110\nz <-- z!z@y:995\r\n"},
        {"a <-- b!c@d:110\r", "a <-- b!c@d:110\r\nz <-- z!z@y:995\r\n"},
        {"", "z <-- z!z@y:995\r\n"},
    };
    for (const auto& c : cases) {
        TestBlock b{{"MAPPINGS", c.mappings}, {"LOCALUSER", "z"}, {"RPOP3USER", "z"},
                    {"RPOP3PASS", "z"},       {"RPOP3HOST", "y"}, {"RPOP3PORT", "995"}};
        EXPECT_EQ(WiseAddMapping(b.Get()), 0);
        EXPECT_EQ(b.Value("MAPPINGS"), c.after) << c.mappings;
    }
    TestBlock set{{"MAPPINGS", "a <-- b!c@d:110"}, {"LOCALUSER", "z"}, {"RPOP3USER", "z"},
                  {"RPOP3PASS", "z"},               {"RPOP3HOST", "y"}, {"RPOP3PORT", "995"}};
    WiseAddMapping(set.Get());
    EXPECT_EQ(WiseSetMappings(set.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    // Two mappings follow each other with nothing between or after them. E3 03 00 00 is port 995,
    // as 3 * 256 + 227. The two literals join without a space, so Hex has to read the digits in
    // pairs.
    EXPECT_EQ(Get(kPop3Key, "POP3Check"), Hex("01 64 6E 00 00 00 01 62 01 63 01 61"
                                              "01 79 E3 03 00 00 01 7A 01 7A 01 7A"));
}

TEST_F(HlpMailMappings, AddAppendsALine) {
    TestBlock b{{"MAPPINGS", "a <-- b!c@d:1\r\n"},
                {"LOCALUSER", "joey"},
                {"RPOP3USER", "joe"},
                {"RPOP3PASS", "pw"},
                {"RPOP3HOST", "host"},
                {"RPOP3PORT", "110x"}};
    // "110x" passes because its leading digits give a port in range, and the line keeps the text
    // as typed, with the x.
    EXPECT_EQ(WiseAddMapping(b.Get()), 0);
    EXPECT_EQ(b.Value("MAPPINGS"), "a <-- b!c@d:1\r\njoey <-- joe!pw@host:110x\r\n");
    EXPECT_EQ(TakeMessage(), "");
}

// A text with a control character (a CR LF would split the line into two mappings), or a remote
// port that is stored as no port from 1 to 65535, is refused, naming the keyword; the list stays.
TEST_F(HlpMailMappings, AddRefusesControlCharactersAndPortsOutsideTheirRange) {
    // Control characters are looked for before the port's range: "110\r\n" starts with a good port
    // but is refused for its line end. 99999999999 does not fit in 32 bits and is still reported
    // as out of range.
    const struct {
        const char* keyword;
        std::string value;
        std::string refusal;
    } cases[] = {
        {"LOCALUSER", "evil\r\nroot", "LOCALUSER: \"evil\\r\\nroot\" holds a control character."},
        {"RPOP3USER", "joe\n", "RPOP3USER: \"joe\\n\" holds a control character."},
        {"RPOP3PASS", "p\tw", "RPOP3PASS: \"p\\x09w\" holds a control character."},
        {"RPOP3HOST", "host\x7f", "RPOP3HOST: \"host\\x7f\" holds a control character."},
        {"RPOP3PORT", "110\r\n", "RPOP3PORT: \"110\\r\\n\" holds a control character."},
        {"RPOP3PORT", "0", "RPOP3PORT: \"0\" is not a port from 1 to 65535."},
        {"RPOP3PORT", "65536", "RPOP3PORT: \"65536\" is not a port from 1 to 65535."},
        {"RPOP3PORT", "99999999999", "RPOP3PORT: \"99999999999\" is not a port from 1 to 65535."},
        {"RPOP3PORT", "x110", "RPOP3PORT: \"x110\" is not a port from 1 to 65535."},
        {"RPOP3PORT", "", "RPOP3PORT: \"\" is not a port from 1 to 65535."},
        {"RPOP3PORT", "-110", "RPOP3PORT: \"-110\" is not a port from 1 to 65535."},
    };
    for (const auto& c : cases) {
        // The case's pair comes before the good value for the same keyword, so the first pair has
        // to win. If the later one did, the call would get only valid input and return 0.
        TestBlock b{{c.keyword, c.value},  {"MAPPINGS", "a <-- b!c@d:1\r\n"},
                    {"LOCALUSER", "joey"}, {"RPOP3USER", "joe"},
                    {"RPOP3PASS", "pw"},   {"RPOP3HOST", "host"},
                    {"RPOP3PORT", "110"}};
        EXPECT_EQ(WiseAddMapping(b.Get()), 1) << c.keyword << "=" << c.value;
        EXPECT_EQ(b.Value("MAPPINGS"), "a <-- b!c@d:1\r\n");
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal + " Nothing was changed.");
    }
    // Both ends of the range are accepted. These blocks have no MAPPINGS at all, which counts as
    // an empty list.
    for (const char* port : {"1", "65535", "995"}) {
        TestBlock b{
            {"LOCALUSER", "joey"}, {"RPOP3USER", "joe"}, {"RPOP3PASS", "pw"}, {"RPOP3HOST", "h"}, {"RPOP3PORT", port}};
        EXPECT_EQ(WiseAddMapping(b.Get()), 0) << port;
    }
    EXPECT_EQ(TakeMessage(), "");
}

TEST_F(HlpMailMappings, SetRefusesALineWithAControlCharacterOrNoPortNamingIt) {
    PutBinary(kPop3Key, "POP3Check", Hex(kMapping38));
    // One bad line refuses the whole list: in the first case the valid line before it is not
    // stored either. A carriage return alone does not end a line, so the second case is one line
    // holding a control character, not two mappings. A line with no port at all is refused like
    // one with port 0.
    const struct {
        std::string mappings;
        std::string refusal;
    } cases[] = {
        {"a <-- b!c@d:1\r\njo\tey <-- joe!pw@host:110\r\n",
         "the line \"jo\\x09ey <-- joe!pw@host:110\" holds a control character."},
        {"a <-- b!c@d:1\rjoey <-- joe!pw@host:110",
         "the line \"a <-- b!c@d:1\\rjoey <-- joe!pw@host:110\" holds a control character."},
        {"joey <-- joe!pw@host:0\r\n", "the line \"joey <-- joe!pw@host:0\" does not end in a port from 1 to 65535."},
        {"joey <-- joe!pw@host:65536",
         "the line \"joey <-- joe!pw@host:65536\" does not end in a port from 1 to 65535."},
        {"joey <-- joe!pw@host", "the line \"joey <-- joe!pw@host\" does not end in a port from 1 to 65535."},
        {"joey", "the line \"joey\" does not end in a port from 1 to 65535."},
    };
    const std::string before = Export();
    for (const auto& c : cases) {
        TestBlock b{{"MAPPINGS", c.mappings}};
        EXPECT_EQ(WiseSetMappings(b.Get()), 1) << c.mappings;
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: MAPPINGS: " + c.refusal + " Nothing was changed.");
        EXPECT_EQ(Export(), before) << c.mappings;
    }
}

TEST_F(HlpMailMappings, DeleteRemovesOnlyAWholeEqualLine) {
    // The first line ends with the very text to delete, so a plain search would find it there, cut
    // the line down to "x" and leave the real match in place.
    TestBlock b{{"MAPPINGS", "xjoey <-- joe!pw@host:110\r\njoey <-- joe!pw@host:110\r\nann <-- a!b@c:1\r\n"},
                {"MAPPING", "joey <-- joe!pw@host:110"}};
    WiseDeleteMapping(b.Get());
    EXPECT_EQ(b.Value("MAPPINGS"), "xjoey <-- joe!pw@host:110\r\nann <-- a!b@c:1\r\n");
    // The remaining lines keep their line feeds; deleting does not rewrite line ends.
    TestBlock lf{{"MAPPINGS", "xjoey <-- joe!pw@host:110\njoey <-- joe!pw@host:110\nann <-- a!b@c:1\n"},
                 {"MAPPING", "joey <-- joe!pw@host:110"}};
    WiseDeleteMapping(lf.Get());
    EXPECT_EQ(lf.Value("MAPPINGS"), "xjoey <-- joe!pw@host:110\nann <-- a!b@c:1\n");
    // The lines differ only in the port, which is enough for no match, and the list comes back
    // unchanged.
    TestBlock missing{{"MAPPINGS", "ann <-- a!b@c:1\r\n"}, {"MAPPING", "ann <-- a!b@c:2"}};
    WiseDeleteMapping(missing.Get());
    EXPECT_EQ(missing.Value("MAPPINGS"), "ann <-- a!b@c:1\r\n");
}

TEST_F(HlpMailMappings, DeleteRefusesAControlCharacter) {
    const std::string list = "ann <-- a!b@c:1\r\nbob <-- a!b@c:1\r\n";
    // MAPPING spans both lines of the list, so comparing it as raw text would match across the
    // line end and remove two mappings in one call.
    TestBlock b{{"MAPPINGS", list}, {"MAPPING", "ann <-- a!b@c:1\r\nbob <-- a!b@c:1"}};
    EXPECT_EQ(WiseDeleteMapping(b.Get()), 1);
    EXPECT_EQ(b.Value("MAPPINGS"), list);
    EXPECT_EQ(TakeMessage(), "Norvo Tamble: MAPPING: \"ann <-- a!b@c:1\\r\\nbob <-- a!b@c:1\" holds a control "
                             "character. Nothing was changed.");
}

} // namespace
