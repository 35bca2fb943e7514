/*
 * Checks that GetConfig and SetConfig carry a GatewayConfigRecord to and from the registry: ports
 * and servers as one binary list in a value under the Resources key, proxy and cache settings as
 * separate values under the Cache key. The tests seed the registry or a record, call one of the
 * two functions and compare the result with literals. SetConfig writes the list to the value it is
 * given, while GetConfig reads "Resources" whatever name it gets. Ports of kinds missing from the
 * list keep the caller's contents, so records start as zeros or 0x11 bytes to show what was left
 * alone.
 */
#include "access/RecordConfig.h"

#include "store/ProtocolKind.h"
#include "tests/access/AccessTest.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using store::ResourceRecord;
using testing_support::Hex;

namespace {

// One whole list entry, five little-endian 32-bit numbers and then the text: kind 0, port 0x1F90 =
// 8080, target port 0x50 = 80, timeout 0x12C = 300 and text length 12, which is the 11 characters
// of "Any allowed" plus the terminating zero.
const char kWww8080[] = "00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 0C 00 00 00"
                        "41 6E 79 20 61 6C 6C 6F 77 65 64 00";

std::vector<std::uint8_t> Encode(std::vector<ResourceRecord> records) {
    return store::EncodeResourceRecords(records);
}

class HlpRecordConfig : public AccessTest {};

TEST_F(HlpRecordConfig, GetConfigTakesEachKindIntoItsField) {
    PutBinary(kResourcesKey, "Resources",
              Encode({{0, 8080, 80, 300, 0, "Any allowed"},
                      {2, 25, 25, 120, 0, "smtp.example"},
                      {9, 9000, 23, 300, 0, "bridge.example"},
                      {7, 53, 53, 8, 0, "ns1"},
                      {16, 569, 569, 900, 0, "Any allowed"},
                      {0, 3128, 80, 300, 0, "Any allowed"}}));
    PutString(kCacheKey, "MasterProxy", "up.example");
    PutDword(kCacheKey, "MasterProxyPort", 0x12345678);
    PutDword(kCacheKey, "DaysCached", 14);

    GatewayConfigRecord r{};
    // The name passed here does not exist as a value, yet the list is found.
    EXPECT_EQ(GetConfig(&r, "ignored"), 1);
    EXPECT_EQ(r.wwwPort, 3128); // the later entry of a kind wins
    EXPECT_EQ(r.smtpPort, 25);
    EXPECT_STREQ(r.smtpServer, "smtp.example");
    EXPECT_EQ(r.dnsPort, 53);
    EXPECT_STREQ(r.dnsServer, "ns1");
    EXPECT_EQ(r.msnPort, 569);
    // No entry of kind 1 is stored, so the zero from the record's initialisation stays.
    EXPECT_EQ(r.ftpPort, 0);
    EXPECT_EQ(r.daysCached, 14);
    // The record's port is 16 bits wide, so the stored 0x12345678 keeps only its low half.
    EXPECT_EQ(r.masterProxyPort, 0x5678);
    EXPECT_STREQ(r.masterProxyHost, "up.example");
    EXPECT_EQ(r.masterProxyInUse, 1);
}

// Each kind lands in its own field of the record, at the byte offsets the record's callers rely on,
// and touches nothing else; the kinds the record has no field for touch nothing at all.
TEST_F(HlpRecordConfig, EachKindFillsItsOwnFieldsAtTheirOffsets) {
    // With the key gone GetConfig leaves the cache fields alone, so the bytes of the one stored
    // kind are the only ones that may change.
    DeleteKey(kCacheKey);
    // A port takes two bytes and its server text follows directly. Kind 2, for example, has its
    // port at 534 and its text from 536, and kind 3 starts 512 bytes later at 1048.
    const struct {
        std::int32_t kind;
        int portOffset; // -1: no field
        int hostOffset; // -1: no host field
    } cases[] = {
        {0, 522, -1},     {1, 524, -1},    {2, 534, 536},   {3, 1048, 1050}, {4, 526, -1},    {5, 1562, 1564},
        {6, 2076, 2078},  {7, 2590, 2592}, {8, 528, -1},    {9, -1, -1},     {10, -1, -1},    {11, 530, -1},
        {12, 532, -1},    {13, -1, -1},    {14, 3106, -1},  {15, 3108, -1},  {16, 3104, -1},  {17, -1, -1},
    };
    for (const auto& c : cases) {
        const std::string host = "h" + std::to_string(c.kind);
        // The low byte carries the kind and the high byte 0x12 differs from the 0x11 fill, so a
        // port written to the wrong place shows up. Kind 5 gives 0x1205, stored as 05 12.
        const auto port = static_cast<std::uint16_t>(0x1200 + c.kind);
        PutBinary(kResourcesKey, "Resources", Encode({{c.kind, port, 7, 60, 0, host}}));
        // Starts as the same fill as the record, so each byte not set below must come back
        // untouched.
        std::vector<std::uint8_t> expected(sizeof(GatewayConfigRecord), 0x11);
        if (c.portOffset >= 0) {
            expected[c.portOffset] = static_cast<std::uint8_t>(port);
            expected[c.portOffset + 1] = 0x12;
        }
        // The text is copied with its terminator and no padding: "h2" changes offsets 536 to 538,
        // and the rest of that server field keeps its fill.
        if (c.hostOffset >= 0) {
            std::copy(host.begin(), host.end(), expected.begin() + c.hostOffset);
            expected[c.hostOffset + host.size()] = 0;
        }
        GatewayConfigRecord r;
        std::memset(&r, 0x11, sizeof r);
        EXPECT_EQ(GetConfig(&r, nullptr), 1);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&r);
        std::vector<std::size_t> differing; // offsets, so that a failure names the fields
        for (std::size_t i = 0; i < sizeof r; ++i) {
            if (bytes[i] != expected[i])
                differing.push_back(i);
        }
        EXPECT_EQ(differing, std::vector<std::size_t>{}) << "kind " << c.kind;
    }
}

TEST_F(HlpRecordConfig, GetConfigWithoutCacheValuesGivesTheUnreadableNumbers) {
    // Here the Cache key exists but holds no values. A missing number reads as -1, which the
    // 16-bit port field holds as 65535; with the key itself missing, as in the next test, the
    // fields are not written at all.
    GatewayConfigRecord r{};
    GetConfig(&r, nullptr);
    EXPECT_EQ(r.daysCached, -1);
    EXPECT_EQ(r.masterProxyPort, 65535);
    EXPECT_STREQ(r.masterProxyHost, "");
    EXPECT_EQ(r.masterProxyInUse, 0);
}

TEST_F(HlpRecordConfig, GetConfigLeavesFieldsWithoutDataAsTheCallerSetThem) {
    DeleteKey(kCacheKey);
    GatewayConfigRecord r;
    std::memset(&r, 0x11, sizeof r);
    r.masterProxyHost[0] = '\0';
    GetConfig(&r, nullptr);
    EXPECT_EQ(r.daysCached, 0x11111111);
    EXPECT_EQ(r.masterProxyInUse, 0x11111111);
    EXPECT_EQ(r.wwwPort, 0x1111);

    // A stored proxy host longer than 255 characters does not fit the read buffer.
    store::CreateConfigKey("\\Cache");
    PutString(kCacheKey, "MasterProxy", std::string(256, 'h'));
    std::strcpy(r.masterProxyHost, "before");
    GetConfig(&r, nullptr);
    EXPECT_STREQ(r.masterProxyHost, "before");
}

TEST_F(HlpRecordConfig, SetConfigWritesTheServicesInItsFixedOrder) {
    // The three services set here are stored as kinds 0, 2 and 7; services with port 0 get no
    // entry.
    GatewayConfigRecord r{};
    r.wwwPort = 8080;
    r.smtpPort = 25; // with an empty server
    r.dnsPort = 5353;
    std::strcpy(r.dnsServer, "ns1");
    r.daysCached = 3;
    r.masterProxyPort = 8081;
    std::strcpy(r.masterProxyHost, "up");
    EXPECT_EQ(SetConfig(&r, "Resources"), 1);
    // The record supplies only port and server, while target port and timeout are fixed per
    // service. DNS shows it: port 5353 is E9 14, but the target stays 53 (35) and the timeout 8.
    // An empty server still stores its terminator, hence length 1 for SMTP.
    EXPECT_EQ(Get(kResourcesKey, "Resources"),
              Concat({Hex(kWww8080), Hex("02 00 00 00 19 00 00 00 19 00 00 00 78 00 00 00 01 00 00 00 00"),
                      Hex("07 00 00 00 E9 14 00 00 35 00 00 00 08 00 00 00 04 00 00 00 6E 73 31 00")}));
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(3));
    EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(8081));
    EXPECT_EQ(Get(kCacheKey, "MasterProxy"), Sz("up"));
    // Only the value named in the call is written.
    EXPECT_FALSE(Get(kResourcesKey, "Default Group"));
}

TEST_F(HlpRecordConfig, AllFourteenServicesComeInTheRecordsOrderWithTheirFixedValues) {
    GatewayConfigRecord r{};
    std::uint16_t* ports[] = {&r.wwwPort,     &r.ftpPort,  &r.telnetPort, &r.socksPort,     &r.realAudioPort,
                              &r.vdoLivePort, &r.smtpPort, &r.pop3Port,   &r.nntpPort,      &r.ircPort,
                              &r.dnsPort,     &r.msnPort,  &r.aolPort,    &r.compuservePort};
    std::uint16_t port = 1000;
    // Any port other than 0 gets its service written, so distinct numbers from 1000 to 1013 switch
    // on all fourteen.
    for (auto* p : ports)
        *p = port++;
    SetConfig(&r, "Default Group");
    auto stored = StoredResources("Default Group");
    // Stops the test here on a wrong count, because the loop below indexes the entries without
    // checking.
    ASSERT_EQ(stored.size(), 14u);
    // This order follows neither the kind numbers nor the array above: 16 comes before 15, and 3
    // before 2. Code that changes it changes the stored bytes.
    const struct {
        std::int32_t kind, toPort, timeout;
    } expected[] = {{0, 80, 300},    {1, 21, 360},   {8, 1080, 120},  {11, 1090, 120}, {12, 7000, 120},
                    {14, 5190, 900}, {16, 569, 900}, {15, 4144, 900}, {4, 23, 600},    {5, 119, 900},
                    {6, 6667, 300},  {3, 110, 120},  {2, 25, 120},    {7, 53, 8}};
    for (std::size_t i = 0; i < 14; ++i) {
        EXPECT_EQ(stored[i].kind, expected[i].kind) << i;
        EXPECT_EQ(stored[i].toPort, expected[i].toPort) << i;
        EXPECT_EQ(stored[i].timeoutSeconds, expected[i].timeout) << i;
    }
    // WWW has no server field in the record, so its text is a fixed one.
    EXPECT_EQ(stored[0].hostText, "Any allowed");
    EXPECT_EQ(stored[9].hostText, ""); // NNTP takes its server field
}

TEST_F(HlpRecordConfig, AllPortsZeroWritesAnEmptyValue) {
    GatewayConfigRecord r{};
    EXPECT_EQ(SetConfig(&r, "Resources"), 1);
    // The value is present with no bytes in it, which is different from a missing value.
    EXPECT_EQ(Get(kResourcesKey, "Resources"), std::vector<std::uint8_t>{});
    // Reading the empty list back must succeed as a list without entries and leave the ports at
    // zero.
    GatewayConfigRecord back{};
    GetConfig(&back, nullptr);
    for (std::uint16_t port : {back.wwwPort, back.ftpPort, back.telnetPort, back.socksPort, back.realAudioPort,
                               back.vdoLivePort, back.smtpPort, back.pop3Port, back.nntpPort, back.ircPort,
                               back.dnsPort, back.msnPort, back.aolPort, back.compuservePort})
        EXPECT_EQ(port, 0);
}

TEST_F(HlpRecordConfig, SetConfigKeepsTheStoredServicesTheRecordCannotCarry) {
    // A kind 9 entry for port 9000 with text "host", and a kind 17 entry for port 7648 with text
    // "c". The record has fields for neither.
    const auto bridges = Concat({Hex("09 00 00 00 28 23 00 00 17 00 00 00 2C 01 00 00 05 00 00 00 68 6F 73 74 00"),
                                 Hex("11 00 00 00 E0 1D 00 00 E0 1D 00 00 78 00 00 00 02 00 00 00 63 00")});
    PutBinary(kResourcesKey, "Resources", Concat({Hex(kWww8080), bridges}));
    GatewayConfigRecord r{};
    GetConfig(&r, nullptr);
    r.wwwPort = 8080;
    EXPECT_EQ(SetConfig(&r, "Resources"), 1);
    // The kept entries follow the record's own services, unchanged and in their old order. As the
    // WWW port equals the stored one, the whole value comes back byte for byte.
    EXPECT_EQ(Get(kResourcesKey, "Resources"), Concat({Hex(kWww8080), bridges}));
}

TEST_F(HlpRecordConfig, GetConfigShowsNoBridgeOrCuSeeMeAndLeavesTheStoredListAlone) {
    // TCP bridge 9000, UDP bridge 9001, simple UDP bridge 9002, CU-SeeMe 7648.
    const auto stored = Concat({Hex("09 00 00 00 28 23 00 00 17 00 00 00 2C 01 00 00 02 00 00 00 61 00"),
                                Hex("0A 00 00 00 29 23 00 00 35 00 00 00 2C 01 00 00 02 00 00 00 62 00"),
                                Hex("0D 00 00 00 2A 23 00 00 35 00 00 00 2C 01 00 00 02 00 00 00 63 00"),
                                Hex("11 00 00 00 E0 1D 00 00 E0 1D 00 00 78 00 00 00 02 00 00 00 64 00")});
    PutBinary(kResourcesKey, "Resources", stored);
    GatewayConfigRecord r{};
    GetConfig(&r, "Default Group");
    GatewayConfigRecord cleared{};
    // Only the "\Cache" fields (missing values) differ from a cleared record.
    r.daysCached = 0;
    // GetConfig gave 65535 here and -1 for the days, so both are reset before the records are
    // compared as raw memory.
    r.masterProxyPort = 0;
    EXPECT_EQ(std::memcmp(&r, &cleared, sizeof r), 0);
    EXPECT_EQ(Get(kResourcesKey, "Resources"), stored);
}

// An entry is 20 bytes of numbers plus 256 of text and terminator. Fourteen of them, 3864 bytes,
// would still fit; the fifteenth passes the limit, and then no entry is taken, not even the first.
TEST_F(HlpRecordConfig, AResourcesValueOver4096BytesCannotBeRead) {
    // Fifteen WWW entries with 255-character hosts: 15 x 276 = 4140 bytes.
    PutBinary(kResourcesKey, "Resources",
              Encode(std::vector<ResourceRecord>(15, {0, 8080, 80, 300, 0, std::string(255, 'h')})));
    GatewayConfigRecord r{};
    GetConfig(&r, nullptr);
    EXPECT_EQ(r.wwwPort, 0);
}

TEST_F(HlpRecordConfig, SetConfigFailsWithoutTheResourcesKeyAfterWritingTheCache) {
    DeleteKey(kResourcesKey);
    GatewayConfigRecord r{};
    r.daysCached = 9;
    // The cache values are written before the list, so a return of 0 does not mean that nothing
    // was stored. The missing key is not created either.
    EXPECT_EQ(SetConfig(&r, "Resources"), 0);
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(9));
    EXPECT_FALSE(KeyExists(kResourcesKey));
}

TEST_F(HlpRecordConfig, LongTextsAreCutTo255Characters) {
    GatewayConfigRecord r{};
    r.ircPort = 6667;
    // Leaves the last byte at its initial zero, so this text is terminated but longer than the
    // limit.
    std::memset(r.ircServer, 'i', sizeof r.ircServer - 1);
    // SetConfig must stop at 255 characters by count, as there is no terminator to find.
    std::memset(r.masterProxyHost, 'm', sizeof r.masterProxyHost); // not even terminated
    SetConfig(&r, "Resources");
    auto stored = StoredResources("Resources");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].hostText, std::string(255, 'i'));
    EXPECT_EQ(Get(kCacheKey, "MasterProxy"), Sz(std::string(255, 'm')));
}

// The "\Cache" numbers of a record are refused, not stored, where the Web Cache page could not show
// them; what GetConfig gives for a missing value, and a cleared record's port 0, still go in.
TEST_F(HlpRecordConfig, CacheNumbersThePageCannotShowAreRefused) {
    PutDword(kCacheKey, "DaysCached", 20);
    PutBinary(kResourcesKey, "Resources", Hex(kWww8080));
    // The pairs sit on both sides of each limit: 32672 and 32673 days, ports 32000 and 32001. The
    // lowest int is written as a subtraction because 2147483648 does not fit an int.
    const struct {
        std::int32_t days;
        std::uint16_t port;
        const char* refusal; // empty: accepted
    } cases[] = {
        {-5, 8080, "SetConfig: days cached -5 is not a number from 0 to 32672, nor -1 (no value)."},
        {32673, 8080, "SetConfig: days cached 32673 is not a number from 0 to 32672, nor -1 (no value)."},
        {-2147483647 - 1, 8080,
         "SetConfig: days cached -2147483648 is not a number from 0 to 32672, nor -1 (no value)."},
        {20, 32001, "SetConfig: master proxy port 32001 is not a number from 1 to 32000."},
        {20, 65534, "SetConfig: master proxy port 65534 is not a number from 1 to 32000."},
        {-1, 65535, ""},
        {0, 0, ""},
        {32672, 32000, ""},
        {20, 1, ""},
    };
    for (const auto& c : cases) {
        // Taken anew for each case, since accepted cases change the tree.
        const std::string before = Export();
        GatewayConfigRecord r{};
        // Differs from the stored 8080, so a refusal that still wrote the list would show in the
        // export.
        r.wwwPort = 3128;
        r.daysCached = c.days;
        r.masterProxyPort = c.port;
        const std::string refusal = c.refusal;
        EXPECT_EQ(SetConfig(&r, "Resources"), refusal.empty() ? 1 : 0) << c.days << " " << c.port;
        if (refusal.empty()) {
            EXPECT_EQ(TakeMessage(), "");
            // The days -1 go in as 0xFFFFFFFF, but port 65535 goes in as 0x0000FFFF, because the
            // port is unsigned and 16 bits wide.
            EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(static_cast<std::uint32_t>(c.days)));
            EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(c.port));
        } else {
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + refusal + " Nothing was changed.");
            EXPECT_EQ(Export(), before);
        }
    }
}

// A value name that a registry file cannot carry would make every export of the tree fail: refused,
// with the message export gives, and nothing is written (the "\\Cache" values neither).
TEST_F(HlpRecordConfig, AValueNameARegistryFileCannotCarryIsRefused) {
    PutBinary(kResourcesKey, "Resources", Hex(kWww8080));
    const std::string before = Export();
    GatewayConfigRecord r{};
    // Port and days both differ from what is stored, so a partial write would change the export.
    r.wwwPort = 3128;
    r.daysCached = 7;
    EXPECT_EQ(SetConfig(&r, "Default\nGroup"), 0);
    // The line break appears in the message as the four characters \x0A.
    EXPECT_EQ(TakeMessage(), "Norvo Tamble: SetConfig: cannot export value 'Default\\x0AGroup' of "
                             "HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0\\Resources: its name holds a "
                             "line break. Nothing was changed.");
    EXPECT_EQ(Export(), before);
}

} // namespace
