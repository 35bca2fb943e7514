#include "store/ConfigStore.h"
#include "store/ProtocolKind.h"
#include "store/ResourceList.h"
#include "store/ResourceRecord.h"
#include "tests/common/TableSupport.h"

using namespace store;
using namespace platform;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::Hex;

namespace {

// Put, Get and KeyExists take this full path, while CreateConfigKey takes the part below the
// product's root, "\\Resources". Both must lead to the same key or the tests would look in the
// wrong place.
const std::string kResourcesKey = "Software\\Norvo\\Gateway\\3.0\\Resources";

// {kind 0, 8080 -> 80, 300 s, "Any allowed"} as stored.
const char kWwwRecord[] = "00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 0C 00 00 00"
                          "41 6E 79 20 61 6C 6C 6F 77 65 64 00";

// Keeps the record order, so one comparison checks both which ports are present and how they are
// sorted.
std::vector<std::int32_t> FromPorts(const std::vector<ResourceRecord>& records) {
    std::vector<std::int32_t> ports;
    for (const auto& r : records)
        ports.push_back(r.fromPort);
    return ports;
}

TEST(ResourceRecords, StoredLayout) {
    // The length given here is 0 and the bridge's below is 99, yet 12 and 1 are stored: the
    // encoder derives the length from the text plus its ending zero and ignores the field.
    ResourceRecord www{KindWwwProxy, 8080, 80, 300, 0, "Any allowed"};
    EXPECT_EQ(EncodeResourceRecords(std::vector{www}), Hex(kWwwRecord));
    ResourceRecord bridge{KindTcpBridge, 9000, 23, 300, 99, ""};
    auto both = Concat({Hex(kWwwRecord), Hex("09 00 00 00 28 23 00 00 17 00 00 00 2C 01 00 00 01 00 00 00 00")});
    EXPECT_EQ(EncodeResourceRecords(std::vector{www, bridge}), both);

    std::vector<ResourceRecord> decoded;
    DecodeResourceRecords(both, &decoded);
    ASSERT_EQ(decoded.size(), 2u);
    EXPECT_EQ(decoded[0].hostText, "Any allowed");
    // Decoding fills in the stored length, 11 characters and the zero, so a decoded record differs
    // from the one encoded above in this field.
    EXPECT_EQ(decoded[0].hostLength, 12);
    EXPECT_EQ(decoded[1].fromPort, 9000);
    EXPECT_EQ(decoded[1].hostText, "");
}

TEST(ResourceRecords, DamagedValuesDecodeToTheirWholeRecords) {
    const auto www = Hex(kWwwRecord);
    const struct {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::size_t records;
        std::string lastHost;
    } cases[] = {
        {"header cut short", Concat({www, Hex("01 00 00 00 02 00")}), 1, "Any allowed"},
        {"text cut short", std::vector<std::uint8_t>(www.begin(), www.end() - 1), 0, ""},
        {"length zero", Concat({www, Hex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 00 00 00 00")}), 1,
         "Any allowed"},
        {"negative length", Concat({Hex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 FF FF FF FF 00"), www}), 0,
         ""},
        {"text without its zero", Hex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 03 00 00 00 61 62 63"), 1,
         "abc"},
        {"zero inside the text", Hex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 04 00 00 00 61 00 63 00"), 1,
         "a"},
    };
    // A record is a 20-byte header and then as many text bytes as its length says. A length below
    // 1 or past the end stops the walk, so the whole record after the negative length is not found
    // either. A text that fills its length without a zero is accepted, and one with an early zero
    // ends there: 61 00 63 00 gives "a".
    for (const auto& c : cases) {
        std::vector<ResourceRecord> records;
        DecodeResourceRecords(c.bytes, &records);
        EXPECT_EQ(records.size(), c.records) << c.what;
        if (!records.empty()) {
            EXPECT_EQ(records.back().hostText, c.lastHost) << c.what;
        }
    }

    // A host text longer than the record's field is cut, and the walk goes on after it.
    std::vector<std::uint8_t> longText = Hex("01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 2D 01 00 00");
    // The header's length 2D 01 is 301, which is these 300 characters and the zero. The text is
    // cut to 255, but the walk must advance by all 301 bytes or the next record would be read from
    // the middle of the text.
    longText.insert(longText.end(), 300, 'h');
    longText.push_back(0);
    std::vector<ResourceRecord> records;
    DecodeResourceRecords(Concat({longText, www}), &records);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].hostText, std::string(255, 'h'));
    EXPECT_EQ(records[1].fromPort, 8080);

    // No more than 256 records, however many the value holds.
    std::vector<std::uint8_t> many;
    for (int i = 0; i < 300; ++i)
        many.insert(many.end(), www.begin(), www.end());
    records.clear();
    DecodeResourceRecords(many, &records);
    EXPECT_EQ(records.size(), kMaxResources);
}

TEST(ProtocolKinds, Table) {
    EXPECT_EQ(FindProtocolKind(0)->displayName, "WWW Browser Proxy ((S)HTTP/FTP)");
    EXPECT_EQ(FindProtocolKind(7)->timeoutSeconds, 8);
    // A kind may lack a short name, so callers have to test for it before using it.
    EXPECT_FALSE(FindProtocolKind(13)->shortName.has_value());
    EXPECT_EQ(FindProtocolKind(17)->shortName, "CU-SeeMe Proxy");
    // Kinds run from 0 to 17. A number outside that range gives a null pointer, not a default
    // entry.
    EXPECT_EQ(FindProtocolKind(18), nullptr);
    EXPECT_EQ(FindProtocolKind(-1), nullptr);
}

TEST(ProtocolKinds, PortTextToKind) {
    // Every number and name the map knows; anything else is a TCP bridge. A name is matched
    // exactly (case included) and wins over the number.
    const struct {
        const char* text;
        ProtocolKind kind;
    } cases[] = {{"80", KindWwwProxy},    {"8080", KindWwwProxy},   {"2021", KindFtpProxy},    {"25", KindSmtp},
                 {"110", KindPop3},       {"23", KindTelnet},       {"119", KindNntp},         {"6667", KindIrc},
                 {"53", KindDns},         {"1080", KindSocks},      {"1090", KindRealAudio},   {"7000", KindVdoLive},
                 {"5190", KindAol},       {"4144", KindCompuserve}, {"569", KindMsn},          {"7648", KindCuSeeMe},
                 {"Telnet", KindTelnet},  {"DNS", KindDns},         {"NNTP", KindNntp},        {"POP3", KindPop3},
                 {"SMTP", KindSmtp},      {"FTP", KindFtpProxy},    {"21", KindTcpBridge},     {"9999", KindTcpBridge},
                 {"0", KindTcpBridge},    {"", KindTcpBridge},      {"telnet", KindTcpBridge}, {"HTTP", KindTcpBridge},
                 {"8080x", KindWwwProxy}, {"IRC", KindTcpBridge}};
    // Text that matches no name is judged by its leading digits, so "8080x" counts as 8080, while
    // "telnet" and the empty text have no number and fall through to the bridge.
    for (const auto& c : cases)
        EXPECT_EQ(KindForPortText(c.text), c.kind) << c.text;
}

TEST(ResolvePort, NumbersAndFixedNames) {
    EXPECT_EQ(ResolvePort("8080"), 8080);
    // Leading space is skipped and parsing ends at the first non-digit. A result of 0 counts as no
    // port, which is why "0" fails just like an unknown name.
    EXPECT_EQ(ResolvePort(" 25abc"), 25);
    EXPECT_EQ(ResolvePort("0"), std::nullopt);
    EXPECT_EQ(ResolvePort("no-such-service-name"), std::nullopt);
    EXPECT_EQ(ResolvePort(""), std::nullopt);
    // From the services database, or the fixed names when it has none.
    EXPECT_EQ(ResolvePort("FTP"), 21);
    EXPECT_EQ(ResolvePort("SMTP"), 25);
    EXPECT_EQ(ResolvePort("POP3"), 110);
    EXPECT_EQ(ResolvePort("HTTP"), 80);
}

// These tests count on starting without the Resources key and with no messages; those that need
// the key create it themselves.
class ResourceListTest : public testing_support::StoreTest {};

TEST_F(ResourceListTest, MissingKeyGivesTheFourDefaultsInTheirOrder) {
    ResourceList list;
    // Defaults need two things at once: the key is missing and the value asked for is "Resources".
    // Loading does not report the missing key as an error.
    list.LoadResources("Resources");
    ASSERT_EQ(list.Records().size(), 4u);
    EXPECT_EQ(FromPorts(list.Records()), (std::vector<std::int32_t>{8080, 2021, 1090, 7000}));
    EXPECT_EQ(list.Records()[1], (ResourceRecord{KindFtpProxy, 2021, 21, 360, 0, "Any allowed"}));
    EXPECT_EQ(list.Records()[3], (ResourceRecord{KindVdoLive, 7000, 7000, 120, 0, "Any allowed"}));

    // Another value name brings no defaults.
    ResourceList group;
    group.LoadResources("Default Group");
    EXPECT_TRUE(group.Records().empty());
}

TEST_F(ResourceListTest, ExistingKeyWithoutTheValueGivesNoRecords) {
    // The order of the two cases matters. The first creates the key and leaves it without a value,
    // the second adds an empty one; the other way round, the value would still be there for the
    // missing case. An existing key means an empty list stays empty and does not regain the
    // defaults.
    for (const auto& stored : {std::optional<std::vector<std::uint8_t>>{}, std::optional(Hex(""))}) {
        SCOPED_TRACE(stored ? "empty value" : "missing value");
        ASSERT_TRUE(CreateConfigKey("\\Resources"));
        if (stored)
            Put(kResourcesKey, "Resources", REG_BINARY, *stored);
        ResourceList list;
        list.LoadResources("Resources");
        EXPECT_TRUE(list.Records().empty());
    }
}

TEST_F(ResourceListTest, FirstRunSavesTheDefaultsUnsortedUnderBothNames) {
    ResourceList list;
    list.LoadResources("Resources");
    // The key is created after loading, since its presence would suppress the defaults, and before
    // saving, since saving does not create it.
    ASSERT_TRUE(CreateConfigKey("\\Resources"));
    EXPECT_TRUE(list.SaveResources("Default Group"));
    EXPECT_TRUE(list.SaveResources("Resources"));
    // PrepareList has not run, so the records keep their default order 8080, 2021, 1090, 7000. In
    // the second header E5 07 is 2021, 15 is 21 and 68 01 is 360 seconds.
    auto expected = Concat(
        {Hex(kWwwRecord), Hex("01 00 00 00 E5 07 00 00 15 00 00 00 68 01 00 00 0C 00 00 00"), Bytes("Any allowed"),
         Hex("00"), Hex("0B 00 00 00 42 04 00 00 42 04 00 00 78 00 00 00 0C 00 00 00"), Bytes("Any allowed"), Hex("00"),
         Hex("0C 00 00 00 58 1B 00 00 58 1B 00 00 78 00 00 00 0C 00 00 00"), Bytes("Any allowed"), Hex("00")});
    EXPECT_EQ(Get(kResourcesKey, "Resources"), expected);
    EXPECT_EQ(Get(kResourcesKey, "Default Group"), expected);
}

TEST_F(ResourceListTest, RowsSortAsTextSoTheStoredOrderFollows) {
    ASSERT_TRUE(CreateConfigKey("\\Resources"));
    Put(kResourcesKey, "Resources", REG_BINARY, Hex(""));
    ResourceList list;
    list.LoadResources("Resources");
    list.PrepareList();
    for (const char* port : {"8080", "2021", "25", "1090"})
        ASSERT_EQ(list.AddResource(port, "mail.example.com", "25", KindSmtp, 120), 1) << port;
    // Ports compare as text, character by character: "2021" comes before "25" because '0' is less
    // than '5', and "8080" is last.
    EXPECT_EQ(FromPorts(list.Records()), (std::vector<std::int32_t>{1090, 2021, 25, 8080}));
    ASSERT_TRUE(list.SaveResources("Resources"));
    std::vector<ResourceRecord> stored;
    DecodeResourceRecords(*Get(kResourcesKey, "Resources"), &stored);
    EXPECT_EQ(FromPorts(stored), (std::vector<std::int32_t>{1090, 2021, 25, 8080}));
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(ResourceListTest, AddResourceRefusesWithItsMessages) {
    ResourceList list;
    list.LoadResources("Resources"); // the defaults: 8080, 2021, 1090, 7000
    list.PrepareList();
    const struct {
        const char* from;
        const char* to;
        int added;
        const char* message;
    } cases[] = {
        {"0", "80", 0, "The protocol 0 doesn't have an assigned number."},
        {"no-such-service-name", "80", 0, "The protocol no-such-service-name doesn't have an assigned number."},
        {"9000", "bogus-port-name", 0, "The protocol bogus-port-name doesn't have an assigned number."},
        {"8080", "80", 0, "The port 8080 is already in use. Please choose a diferent port."},
        {"8080abc", "80", 0, "The port 8080abc is already in use. Please choose a diferent port."},
        {"9000", "80", 1, nullptr}, // an equal To port is fine
    };
    for (const auto& c : cases) {
        m_presenter.messages.clear();
        // This is a copy taken before the call, so the comparison below shows that a refusal
        // leaves the rows as they were. The refused 9000 must leave no trace either, or the last
        // case would find that port in use.
        auto before = list.Rows();
        EXPECT_EQ(list.AddResource(c.from, "Any allowed", c.to, KindWwwProxy, 300), c.added) << c.from;
        if (c.message) {
            EXPECT_EQ(list.Rows(), before) << c.from;
            ASSERT_EQ(m_presenter.messages.size(), 1u) << c.from;
            // Messages quote the port as typed, while the check for a duplicate uses its number:
            // "8080abc" collides with 8080.
            EXPECT_EQ(m_presenter.messages[0].text, c.message);
        } else {
            EXPECT_TRUE(m_presenter.messages.empty()) << c.from;
        }
    }
    EXPECT_EQ(FromPorts(list.Records()), (std::vector<std::int32_t>{1090, 2021, 7000, 8080, 9000}));
    const auto& added = list.Rows().back();
    EXPECT_EQ(added, (ResourceList::Row{"9000", KindWwwProxy, "Any allowed", "80", 300}));
}

TEST_F(ResourceListTest, LimitsOfTheStoredListAreRefusedWithAMessage) {
    ResourceList list;
    list.PrepareList();
    // One character more than a record's text can hold. It is refused outright, unlike decoding,
    // which cuts such a text.
    EXPECT_EQ(list.AddResource("100", std::string(256, 'h'), "25", KindSmtp, 120), 0);
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_NE(m_presenter.messages[0].text.find("255"), std::string::npos);

    // 32 bytes a record: 128 fit in 4096 bytes, the 129th does not.
    int port = 1000;
    // Each call uses a new port, so the size limit is what ends the loop. A record is 20 header
    // bytes plus 12 for the text and its zero, and 128 times 32 is exactly 4096, which is still
    // allowed.
    while (list.AddResource(std::to_string(port), "Any allowed", "80", KindWwwProxy, 300) == 1)
        ++port;
    EXPECT_EQ(list.Records().size(), 128u);
    EXPECT_NE(m_presenter.messages.back().text.find("4096"), std::string::npos);
    // Adding works in memory and needs no key; saving does.
    ASSERT_TRUE(CreateConfigKey("\\Resources"));
    EXPECT_TRUE(list.SaveResources("Resources"));
    EXPECT_EQ(Get(kResourcesKey, "Resources")->size(), 4096u);
}

TEST_F(ResourceListTest, RowsMirrorRecordsBothWays) {
    ASSERT_TRUE(CreateConfigKey("\\Resources"));
    Put(kResourcesKey, "Resources", REG_BINARY,
        EncodeResourceRecords(std::vector<ResourceRecord>{{KindSmtp, 25, 25, 120, 0, "mail.example.com"},
                                                          {KindCuSeeMe, 7648, 7648, 120, 0, "cu.example.com"}}));
    ResourceList list;
    list.LoadResources("Resources");
    list.PrepareList();
    ASSERT_EQ(list.Rows().size(), 2u);
    EXPECT_EQ(list.Rows()[0], (ResourceList::Row{"25", KindSmtp, "mail.example.com", "25", 120}));
    // Removing a row must drop the record at the same position, or the remaining rows and records
    // would no longer match and a later save would store the wrong resource.
    list.RemoveRow(0);
    EXPECT_EQ(FromPorts(list.Records()), std::vector<std::int32_t>{7648});
    EXPECT_EQ(list.Records()[0].kind, KindCuSeeMe);
}

TEST_F(ResourceListTest, SaveFailsWithoutTheKey) {
    ResourceList list;
    list.LoadResources("Resources");
    // Saving without the key returns false, shows no message and leaves the key missing, so it is
    // up to the caller to create the key first and to tell the user about a failure.
    EXPECT_FALSE(list.SaveResources("Resources"));
    EXPECT_FALSE(KeyExists(kResourcesKey));
    EXPECT_TRUE(m_presenter.messages.empty());
}

} // namespace
