#include "store/MailMappingRecord.h"

#include "tests/common/TableSupport.h"

using namespace store;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::Hex;

namespace {

// Host "mail.isp.co" (11), port 110, user "joe.doe" (7), password "secret12" (8), local "joey" (4).
const char kMapping38[] = "0B 6D 61 69 6C 2E 69 73 70 2E 63 6F 6E 00 00 00 07 6A 6F 65 2E 64 6F 65"
                          "08 73 65 63 72 65 74 31 32 04 6A 6F 65 79";
const MailMappingEntry kEntry38{"mail.isp.co", "110", "joe.doe", "secret12", "joey"};

TEST(MailMappingRecord, StoredLayout) {
    EXPECT_EQ(EncodeMailMappings(std::vector{kEntry38}), Hex(kMapping38));
    EXPECT_EQ(DecodeMailMappings(Hex(kMapping38)), std::vector{kEntry38});
    // Back to back, no count and nothing after the last.
    const MailMappingEntry second{"h", "995", "u", "", "l"};
    // The second entry takes 11 bytes: 995 is E3 03 00 00, and the empty password is a lone zero
    // length byte.
    const auto two = Concat({Hex(kMapping38), Hex("01 68 E3 03 00 00 01 75 00 01 6C")});
    EXPECT_EQ(EncodeMailMappings(std::vector{kEntry38, second}), two);
    EXPECT_EQ(DecodeMailMappings(two), (std::vector{kEntry38, second}));
    // An empty list still yields one zero byte, which has to decode to no mappings.
    EXPECT_EQ(EncodeMailMappings({}), Hex("00"));
}

TEST(MailMappingRecord, TextsAreCutToTheirFieldsAndThePortIsItsLeadingDigits) {
    const MailMappingEntry e{std::string(200, 'h'), "110" + std::string(20, 'x'), std::string(70, 'u'),
                             std::string(40, 'p'), std::string(70, 'l')};
    EXPECT_EQ(EncodeMailMappings(std::vector{e}),
              Concat({Hex("7F"), Bytes(std::string(127, 'h')), Hex("6E 00 00 00 3F"), Bytes(std::string(63, 'u')),
                      Hex("1F"), Bytes(std::string(31, 'p')), Hex("3F"), Bytes(std::string(63, 'l'))}));
    // A stored text longer than its field is cut when read.
    const auto long_ = Concat({Hex("01 68 6E 00 00 00 46"), Bytes(std::string(70, 'u')), Hex("00 00")});
    // The length byte says 70. The reader keeps 63 characters but must step over all 70 to reach
    // the two empty texts that end the mapping.
    const auto read = DecodeMailMappings(long_);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].remoteUser, std::string(63, 'u'));
}

TEST(MailMappingRecord, DamagedValuesDecodeToTheirWholeMappings) {
    // Decoding stops at the first incomplete mapping and keeps those before it. If the length byte
    // 80 were taken as an empty text, the zeros after it would pass as a second mapping.
    const auto one = Hex(kMapping38);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t mappings;
    } cases[] = {
        {"whole", one, 1},
        {"cut in the last text", std::vector<std::uint8_t>(one.begin(), one.end() - 1), 0},
        {"cut in the port", std::vector<std::uint8_t>(one.begin(), one.begin() + 14), 0},
        {"second cut short", Concat({one, Hex("05 61 62")}), 1},
        {"negative length", Concat({one, Hex("80 00 00 00 00 00 00 00 00")}), 1},
        {"single zero", Hex("00"), 0},
        {"empty", {}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeMailMappings(c.bytes).size(), c.mappings) << c.what;
}

TEST(MailMappingRecord, OnlyWholeMappingsThatFit4096BytesAreStored) {
    std::vector<MailMappingEntry> entries(40, MailMappingEntry{std::string(100, 'h'), "1", "u", "p", "l"});
    EXPECT_EQ(EncodedMailMappingsSize(entries), 40u * 111u); // 111 bytes each
    // 36 mappings take 3996 bytes and a 37th would make 4107. The size above still counts all 40.
    EXPECT_EQ(MailMappingsThatFit(entries), 36u);
    auto bytes = EncodeMailMappings(entries);
    EXPECT_EQ(bytes.size(), 36u * 111u);
    EXPECT_EQ(DecodeMailMappings(bytes).size(), 36u);
}

TEST(MailMappingRecord, PortsAreTheirLeadingDigits) {
    const struct {
        const char* text;
        std::uint32_t number;
        bool inRange;
    } cases[] = {
        {"110", 110, true},
        {"995x", 995, true},
        {"pop3", 0, false},
        {"", 0, false},
        {"0", 0, false},
        {"65535", 65535, true},
        {"65536", 65536, false},
        {"4294967295", 4294967295u, false},
        // Only the 15 characters of the field are stored.
        {"000000000000000110", 110, false},
    };
    for (const auto& c : cases) {
        // The number comes from the whole text, but the range check sees its first 15 characters:
        // the last case reads as 110, yet its stored part is all zeros and so out of range.
        EXPECT_EQ(MappingPortNumber(c.text), c.number) << c.text;
        EXPECT_EQ(MappingPortInRange(c.text), c.inRange) << c.text;
    }
}

} // namespace
