#include "store/Groups.h"

#include "store/ConfigStore.h"
#include "tests/common/TableSupport.h"

using namespace store;
using namespace platform;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

const std::string kResourcesKey = "Software\\Norvo\\Gateway\\3.0\\Resources";
const std::string kSecurityKey = kResourcesKey + "\\Security";

TEST(GroupCodecs, StoredLayouts) {
    std::vector<std::uint8_t> image;
    std::vector<std::string_view> names{"Default Group"};
    ASSERT_TRUE(EncodeGroupNames(names, &image));
    // Each name follows a byte with its length, here 0D for 13 characters, and a zero length ends
    // the list. An empty list is therefore the single byte 00.
    EXPECT_EQ(image, Hex("0D 44 65 66 61 75 6C 74 20 47 72 6F 75 70 00"));
    ASSERT_TRUE(EncodeGroupNames({}, &image));
    EXPECT_EQ(image, Hex("00"));

    std::vector<AddressRange> tenNet{{0x0A000000, 0x0AFFFFFF}};
    EXPECT_EQ(EncodeAddressList(tenNet), Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    EXPECT_EQ(DecodeAddressList(Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A")), tenNet);
}

// Decoding keeps the entries before the damage and drops the one it cannot finish. In 01 78 05 61
// 62 00 the second name claims five bytes but three are left, so "x" alone remains. A length byte
// of 80 or more ends the list as well.
TEST(GroupCodecs, NamesDecodeToWholeEntries) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> names;
    } cases[] = {
        {"one group", Hex("03 61 62 63 00"), {"abc"}},
        {"two groups", Hex("01 78 02 79 7A 00"), {"x", "yz"}},
        {"only the end", Hex("00"), {}},
        {"empty value", Hex(""), {}},
        {"no closing zero", Hex("03 61 62 63"), {"abc"}},
        {"name cut short", Hex("01 78 05 61 62 00"), {"x"}},
        {"length of 128 or more", Hex("01 78 80 61 00"), {"x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeGroupNames(c.bytes), c.names) << c.what;

    // 1025 one-letter names: the first 1024 are the list.
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 1025; ++i)
        many.insert(many.end(), {0x01, static_cast<std::uint8_t>('A' + i % 26)});
    many.push_back(0x00);
    auto decoded = DecodeGroupNames(many);
    ASSERT_EQ(decoded.size(), kMaxGroups);
    EXPECT_EQ(decoded[1023], "J"); // 1023 % 26 == 9

    std::vector<std::uint8_t> image;
    // A length of 128 is one the decoder stops at, so writing it would lose this name and those
    // after it; the encoder fails instead.
    std::string longName(128, 'n');
    std::vector<std::string_view> names{longName};
    EXPECT_FALSE(EncodeGroupNames(names, &image));
}

// The result is the smaller of the stored count and the number of whole pairs present. A count of
// 3 with eight bytes behind it gives one range, and a count of 0 gives none even though a pair
// follows.
TEST(GroupCodecs, AddressListsDecodeToWholePairs) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t ranges;
    } cases[] = {
        {"count larger than the pairs", Hex("03 00 00 00 02 00 00 0A 01 00 00 0A"), 1},
        {"half a pair", Hex("01 00 00 00 02 00 00 0A 01 00"), 0},
        {"count smaller than the pairs", Hex("00 00 00 00 02 00 00 0A 01 00 00 0A"), 0},
        {"no count", Hex("01 00"), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAddressList(c.bytes).size(), c.ranges) << c.what;

    std::vector<std::uint8_t> huge = Hex("FF FF FF FF");
    // The value really holds 300 pairs, so neither the count nor the data limits the result, only
    // the table size.
    huge.resize(4 + 8 * 300, 1);
    EXPECT_EQ(DecodeAddressList(huge).size(), kMaxRanges);
}

class GroupsTest : public testing_support::StoreTest {
protected:
    // Makes the keys for the names and the address lists. A failed ASSERT here keeps the test body
    // from running.
    void SetUp() override {
        ASSERT_TRUE(CreateConfigKey("\\Resources"));
        ASSERT_TRUE(CreateConfigKey("\\Resources\\Security"));
    }
};

// A missing TyrGroups value loads as no groups, and saving then writes an explicit empty list that
// loads the same way.
TEST_F(GroupsTest, FirstRunStoresAnEmptyList) {
    GroupList groups;
    groups.LoadGroups();
    EXPECT_EQ(groups.Count(), 0u);
    ASSERT_TRUE(groups.SaveGroups());
    EXPECT_EQ(Get(kResourcesKey, "TyrGroups"), Hex("00"));
    groups.LoadGroups();
    EXPECT_EQ(groups.Count(), 0u);
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(GroupsTest, LoadReadsNamesAndRanges) {
    Put(kResourcesKey, "TyrGroups", REG_BINARY, Hex("03 61 62 63 05 6C 6F 67 6F 6E 00")); // abc, logon
    Put(kSecurityKey, "abc", REG_BINARY, Hex("02 00 00 00 FF FF FF 0A 00 00 00 0A 05 00 A8 C0 01 00 A8 C0"));
    GroupList groups;
    groups.LoadGroups();
    ASSERT_EQ(groups.Count(), 2u);
    const AccessGroup& abc = groups.Group(0);
    EXPECT_EQ(abc.Name(), "abc");
    EXPECT_EQ(abc.logonFlag, 0);
    ASSERT_EQ(abc.rangeCount, 2);
    EXPECT_EQ(abc.rangeFrom[0], 0x0A000000u);
    EXPECT_EQ(abc.rangeTo[0], 0x0AFFFFFFu);
    EXPECT_EQ(abc.rangeFrom[1], 0xC0A80001u);
    EXPECT_EQ(abc.rangeTo[1], 0xC0A80005u);
    EXPECT_EQ(groups.Group(1).Name(), "logon");
    EXPECT_EQ(groups.Group(1).logonFlag, 1); // no address value: members come from logon
}

// The same GroupList is loaded twice on purpose: nothing of "longer" may remain behind "ab" when
// its entry is used again.
TEST_F(GroupsTest, AShorterNameReplacesALongerOneWhole) {
    Put(kResourcesKey, "TyrGroups", REG_BINARY, Hex("06 6C 6F 6E 67 65 72 00"));
    GroupList groups;
    groups.LoadGroups();
    Put(kResourcesKey, "TyrGroups", REG_BINARY, Hex("02 61 62 00"));
    groups.LoadGroups();
    ASSERT_EQ(groups.Count(), 1u);
    EXPECT_EQ(groups.Group(0).Name(), "ab");
}

TEST_F(GroupsTest, SaveWritesAddressesAndKeepsLogonGroups) {
    GroupList groups;
    groups.SetCount(2);
    AccessGroup& office = groups.Group(0);
    office.SetName("Office");
    office.logonFlag = 0;
    office.rangeCount = 1;
    office.rangeFrom[0] = 0x0A000000;
    office.rangeTo[0] = 0x0AFFFFFF;
    AccessGroup& staff = groups.Group(1);
    staff.SetName("Staff");
    staff.logonFlag = 1;
    // If this value survived the save, the next load would take Staff for a group with an address
    // list and clear its logon flag.
    Put(kSecurityKey, "Staff", REG_BINARY, Hex("00 00 00 00")); // a stale list goes

    ASSERT_TRUE(groups.SaveGroups());
    EXPECT_EQ(Get(kResourcesKey, "TyrGroups"), Hex("06 4F 66 66 69 63 65 05 53 74 61 66 66 00"));
    EXPECT_EQ(Get(kSecurityKey, "Office"), Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    EXPECT_EQ(Get(kSecurityKey, "Staff"), std::nullopt);

    GroupList again;
    again.LoadGroups();
    ASSERT_EQ(again.Count(), 2u);
    EXPECT_EQ(again.Group(1).Name(), "Staff");
    EXPECT_EQ(again.Group(1).logonFlag, 1);
}

TEST_F(GroupsTest, AtMost1024GroupsAreLoadedOrCounted) {
    // 1025 distinct two-letter names: 3076 bytes, a value the store reads whole.
    const std::string letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghij";
    // Two digits in base 36 keep the names distinct up to 1296. Index 1023 is 28 * 36 + 15, which
    // gives "cP".
    auto nameOf = [&letters](std::size_t i) { return std::string{letters[i / 36], letters[i % 36]}; };
    std::vector<std::uint8_t> names;
    for (std::size_t i = 0; i < 1025; ++i) {
        std::string name = nameOf(i);
        names.push_back(static_cast<std::uint8_t>(name.size()));
        names.insert(names.end(), name.begin(), name.end());
    }
    names.push_back(0x00);
    Put(kResourcesKey, "TyrGroups", REG_BINARY, names);
    GroupList groups;
    groups.LoadGroups();
    ASSERT_EQ(groups.Count(), kMaxGroups);
    EXPECT_EQ(groups.Group(1023).Name(), nameOf(1023));
    // SetCount also caps the count, so indexes taken from Count() stay within the table.
    groups.SetCount(kMaxGroups + 1);
    EXPECT_EQ(groups.Count(), kMaxGroups);
}

TEST_F(GroupsTest, SaveClampsTheRangeCountToTheTable) {
    GroupList groups;
    groups.SetCount(2);
    AccessGroup& wide = groups.Group(0);
    wide.SetName("Wide");
    wide.logonFlag = 0;
    wide.rangeCount = 300; // more than the table holds
    for (std::size_t i = 0; i < kMaxRanges; ++i) {
        wide.rangeFrom[i] = 0x0A000000u + static_cast<std::uint32_t>(i);
        wide.rangeTo[i] = 0x0B000000u + static_cast<std::uint32_t>(i);
    }
    AccessGroup& negative = groups.Group(1);
    negative.SetName("Negative");
    negative.logonFlag = 0;
    // A negative count is saved as zero. The value is still written, with a count of 0 and no
    // pairs, so the group does not turn into a logon group on the next load.
    negative.rangeCount = -3;
    ASSERT_TRUE(groups.SaveGroups());

    auto stored = Get(kSecurityKey, "Wide");
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), 4u + 8 * kMaxRanges);
    // The count was cut from 300 to 256, stored as 00 01 00 00. The first pair follows, rangeTo
    // before rangeFrom.
    EXPECT_EQ(std::vector<std::uint8_t>(stored->begin(), stored->begin() + 12),
              Hex("00 01 00 00 00 00 00 0B 00 00 00 0A"));
    // The last pair written is index 255, hence the FF in the low byte of both ends.
    EXPECT_EQ(std::vector<std::uint8_t>(stored->end() - 8, stored->end()), Hex("FF 00 00 0B FF 00 00 0A"));
    EXPECT_EQ(Get(kSecurityKey, "Negative"), Hex("00 00 00 00"));
}

TEST_F(GroupsTest, SaveRefusesAListTheGatewayCouldNotRead) {
    Put(kResourcesKey, "TyrGroups", REG_BINARY, Hex("03 61 62 63 00"));
    GroupList groups;
    groups.SetCount(40);
    // An entry is a length byte, 120 letters and the one or two digits of its index. Ten entries
    // of 122 bytes, thirty of 123 and the closing zero make 4911 bytes. The save must fail before
    // it touches the stored names, so the old list stays readable.
    for (std::size_t i = 0; i < 40; ++i) {
        groups.Group(i).SetName(std::string(120, static_cast<char>('A' + i % 26)) + std::to_string(i));
        groups.Group(i).logonFlag = 1;
    }
    EXPECT_FALSE(groups.SaveGroups()); // 40 names of 122 characters exceed 4096 bytes
    EXPECT_EQ(Get(kResourcesKey, "TyrGroups"), Hex("03 61 62 63 00"));
}

} // namespace
