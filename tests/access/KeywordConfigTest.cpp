/*
 * Tests WiseGetConfig and WiseSetConfig, which carry the gateway's settings between the store and
 * a script's block of keyword variables. Most tests fill a TestBlock, call the export in this
 * process and compare the stored bytes, or seed the store and compare the variables. Because a
 * block read by the one can be handed to the other, several tests go round the full circle and
 * expect the store to keep its values. Refusals are checked by return value 1, one message naming
 * the keyword, and an unchanged export of the store.
 */
#include "access/KeywordConfig.h"

#include "access/ScriptVariables.h"
#include "platform/SystemLibrary.h"
#include "tests/access/AccessTest.h"
#include "tests/service/Fakes.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using testing_support::BinDir;
using testing_support::Hex;

namespace {

// The host text stored for a service that has none of its own, as the web and online services
// here. The leading 0C is its length, 12, which counts the ending zero byte.
const char kAnyAllowed[] = "0C 00 00 00 41 6E 79 20 61 6C 6C 6F 77 65 64 00";

// Adds to the store fixture what WiseGetConfig needs for RASCONN: a dial-up library from the build
// folder and a phonebook file inside the test's own folder. The result then does not depend on the
// connections set up on the machine.
class HlpKeywordConfig : public AccessTest {
protected:
    // Starts each test with a phonebook that exists and is empty. The members below are
    // initialized before this body runs.
    HlpKeywordConfig() { WritePhonebook(""); }
    // Opening the stream cuts the file to nothing, so a second call replaces the entries. The
    // temporary is destroyed at the end of the statement, which writes the text out before an
    // export can read it.
    void WritePhonebook(const std::string& text) { std::ofstream(m_dir.File("phonebook")) << text; }

    platform::ScopedLibraryDirectory m_libraries{BinDir()};
    service_test::ScopedEnv m_phonebook{"NORVO_PHONEBOOK", m_dir.File("phonebook")};
};

TEST_F(HlpKeywordConfig, GetSetsEveryVariableInItsOrder) {
    // The store holds none of the optional values at this point, and still all 32 variables are
    // set. Scripts can rely on the slots and their order without checking what is configured.
    TestBlock b;
    EXPECT_EQ(WiseGetConfig(b.Get()), 0);
    EXPECT_EQ(b.Keywords(),
              (std::vector<std::string>{
                  "ENABLECACHE", "DAYSCACHED", "PROXYHHOST", "PROXYHPORT", "PROXYPROXY", "WEBPORT",    "FTPPORT",
                  "SOCKSPORT",   "TELNETPORT", "RAPORT",     "VDOPORT",    "NNTPPORT",   "NNTPHOST",   "IRCPORT",
                  "IRCHOST",     "POP3PORT",   "POP3HOST",   "SMTPPORT",   "SMTPHOST",   "DNSPORT",    "DNSHOST",
                  "AOLPORT",     "MSNPORT",    "CSPORT",     "FETCHOPEN",  "FETCHDIAL",  "OURRASCONN", "RASCONN",
                  "RASUSER",     "RASPASS",    "RASTIMEOUT", "RASACTIVE"}));
}

TEST_F(HlpKeywordConfig, MissingValuesReadAsMinusOneAndMissingKeysAsACleanRecord) {
    TestBlock b;
    WiseGetConfig(b.Get());
    EXPECT_EQ(b.Value("ENABLECACHE"), "B");
    // The key is there but the value is not, which reads as -1. The proxy port goes through 16
    // bits, where -1 becomes 65535. The cache flag is B all the same, so -1 days do not count as
    // an enabled cache.
    EXPECT_EQ(b.Value("DAYSCACHED"), "-1");
    EXPECT_EQ(b.Value("PROXYHPORT"), "65535");
    EXPECT_EQ(b.Value("PROXYPROXY"), "B");
    EXPECT_EQ(b.Value("FETCHOPEN"), "-1");
    EXPECT_EQ(b.Value("RASTIMEOUT"), "-1");
    EXPECT_EQ(b.Value("RASACTIVE"), "-1");

    // Without the key itself the whole record reads as zeros and empty texts, so the same
    // variables now give 0 instead of -1.
    DeleteKey(kCacheKey);
    DeleteKey(kRasKey);
    DeleteKey(kPop3Key);
    // A new block, so that no value of the first call can be mistaken for one of the second.
    TestBlock c;
    WiseGetConfig(c.Get());
    EXPECT_EQ(c.Value("DAYSCACHED"), "0");
    EXPECT_EQ(c.Value("PROXYHPORT"), "0");
    EXPECT_EQ(c.Value("FETCHOPEN"), "0");
    EXPECT_EQ(c.Value("RASTIMEOUT"), "0");
    EXPECT_EQ(c.Value("OURRASCONN"), "");
}

TEST_F(HlpKeywordConfig, CacheFlagAndDays) {
    // The flag is on when it contains a capital A anywhere, as in "xAx"; a small a does not count.
    // When it is off the days given are dropped and 0 is stored, which is then read back as B.
    const struct {
        const char* flag;
        const char* days;
        std::uint32_t stored;
        const char* getFlag;
        const char* getDays;
    } cases[] = {
        {"A", "14", 14, "A", "14"}, {"B", "14", 0, "B", "0"}, {"xAx", "7", 7, "A", "7"}, {"a", "7", 0, "B", "0"}};
    for (const auto& c : cases) {
        TestBlock set{{"ENABLECACHE", c.flag}, {"DAYSCACHED", c.days}};
        WiseSetConfig(set.Get());
        EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(c.stored)) << c.flag;
        TestBlock get;
        WiseGetConfig(get.Get());
        EXPECT_EQ(get.Value("ENABLECACHE"), c.getFlag) << c.flag;
        EXPECT_EQ(get.Value("DAYSCACHED"), c.getDays) << c.flag;
    }
}

TEST_F(HlpKeywordConfig, OnlineLettersChooseTheOnlineServices) {
    // The port variables only look like input: 1 and 2 are ignored, and the letters in ONLINE
    // alone decide which services are stored.
    TestBlock set{{"ONLINE", "CA"}, {"AOLPORT", "1"}, {"MSNPORT", "2"}};
    WiseSetConfig(set.Get());
    // MSN then CompuServe, each with its fixed to-port and time-out.
    const auto expected = Concat({Hex("10 00 00 00 39 02 00 00 39 02 00 00 84 03 00 00"), Hex(kAnyAllowed),
                                  Hex("0F 00 00 00 30 10 00 00 30 10 00 00 84 03 00 00"), Hex(kAnyAllowed)});
    EXPECT_EQ(Get(kResourcesKey, "Resources"), expected);
    // Set writes the same list under both value names, so the two must not drift apart.
    EXPECT_EQ(Get(kResourcesKey, "Default Group"), expected);
    TestBlock get;
    WiseGetConfig(get.Get());
    EXPECT_EQ(get.Value("MSNPORT"), "569");
    EXPECT_EQ(get.Value("CSPORT"), "4144");
    EXPECT_EQ(get.Value("AOLPORT"), "0");

    // Small letters choose nothing. The value is then stored with no bytes, which replaces the
    // earlier list; leaving it out would keep the old services running.
    TestBlock lower{{"ONLINE", "abc"}};
    WiseSetConfig(lower.Get());
    EXPECT_EQ(Get(kResourcesKey, "Resources"), std::vector<std::uint8_t>{});
    TestBlock aol{{"ONLINE", "B"}};
    WiseSetConfig(aol.Get());
    // at throws if the list is empty, which fails the test instead of reading past the end.
    EXPECT_EQ(StoredResources("Resources").at(0).fromPort, 5190);
}

TEST_F(HlpKeywordConfig, DnsIsOnPort53WhateverDnsPortSays) {
    TestBlock set{{"ENABLEDNS", "A"}, {"DNSPORT", "99"}, {"DNSHOST", "ns"}};
    WiseSetConfig(set.Get());
    // Both ports are 35, which is 53, although 99 was passed. The text length 03 is "ns" and its
    // ending zero.
    EXPECT_EQ(Get(kResourcesKey, "Resources"),
              Hex("07 00 00 00 35 00 00 00 35 00 00 00 08 00 00 00 03 00 00 00 6E 73 00"));
}

// A number is read from its start ("12abc" is 12, empty is 0) but never wrapped into its field: one
// that overflows, or lies outside what the pages accept for the setting, refuses the whole call,
// naming the keyword, and the store keeps every value it had.
TEST_F(HlpKeywordConfig, NumbersOutsideTheirRangeAreRefusedAndNothingIsStored) {
    // Values that differ from what the calls below would store, so a write made before the refusal
    // shows up in the export.
    PutDword(kCacheKey, "DaysCached", 20);
    PutDword(kRasKey, "RASTimeout", 600);
    PutBinary(kResourcesKey, "Resources", Hex("00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 01 00 00 00 00"));
    // An empty refusal means the value is accepted. The cases stand at both ends of each range and
    // just outside, and some would land inside the range if they were cut to 16 or 32 bits: 65616
    // would turn into 80.
    const struct {
        const char* keyword;
        const char* value;
        const char* refusal; // empty: accepted
    } cases[] = {
        // Service ports: 0 (no such service) to 65535.
        {"WEBPORT", "99999999999", "WEBPORT: \"99999999999\" is not a number from 0 to 65535."},
        {"WEBPORT", "65536", "WEBPORT: \"65536\" is not a number from 0 to 65535."},
        {"WEBPORT", "65616", "WEBPORT: \"65616\" is not a number from 0 to 65535."}, // 80 + 2^16
        {"FTPPORT", "-1", "FTPPORT: \"-1\" is not a number from 0 to 65535."},
        {"FTPPORT", " -1", "FTPPORT: \" -1\" is not a number from 0 to 65535."},
        {"SOCKSPORT", "-2147483649", "SOCKSPORT: \"-2147483649\" is not a number from 0 to 65535."},
        {"TELNETPORT", "4294967319", "TELNETPORT: \"4294967319\" is not a number from 0 to 65535."}, // 23 + 2^32
        {"RAPORT", "65535", ""},
        {"VDOPORT", "0", ""},
        {"NNTPPORT", "119abc", ""},
        {"IRCPORT", "", ""},
        {"POP3PORT", "pop3", ""},
        {"SMTPPORT", "+25", ""},
        {"SMTPPORT", "000000000000000000000025", ""}, // longer than its buffer, still 25
        {"POP3PORT", "70000", "POP3PORT: \"70000\" is not a number from 0 to 65535."},
        // Days: 0 to 32672, and -1 as WiseGetConfig prints a missing value.
        {"DAYSCACHED", "-5", "DAYSCACHED: \"-5\" is not a number from 0 to 32672, nor -1 (no value)."},
        {"DAYSCACHED", "32673", "DAYSCACHED: \"32673\" is not a number from 0 to 32672, nor -1 (no value)."},
        {"DAYSCACHED", "123456789", "DAYSCACHED: \"123456789\" is not a number from 0 to 32672, nor -1 (no value)."},
        {"DAYSCACHED", "32672", ""},
        {"DAYSCACHED", "-1", ""},
        {"DAYSCACHED", "0", ""},
        // The master proxy port: 1 to 32000.
        {"PROXYHPORT", "0", "PROXYHPORT: \"0\" is not a number from 1 to 32000."},
        {"PROXYHPORT", "32001", "PROXYHPORT: \"32001\" is not a number from 1 to 32000."},
        {"PROXYHPORT", "65535", "PROXYHPORT: \"65535\" is not a number from 1 to 32000."},
        {"PROXYHPORT", "-1", "PROXYHPORT: \"-1\" is not a number from 1 to 32000."},
        {"PROXYHPORT", "1", ""},
        {"PROXYHPORT", "32000", ""},
        // Seconds: 0 to 2^31 - 1, and -1.
        {"RASTIMEOUT", "2147483647", ""},
        {"RASTIMEOUT", "2147483648",
         "RASTIMEOUT: \"2147483648\" is not a number from 0 to 2147483647, nor -1 (no value)."},
        {"RASTIMEOUT", "-2", "RASTIMEOUT: \"-2\" is not a number from 0 to 2147483647, nor -1 (no value)."},
        {"RASTIMEOUT", "-1", ""},
        {"FETCHOPEN", "-7", "FETCHOPEN: \"-7\" is not a number from 0 to 2147483647, nor -1 (no value)."},
        {"FETCHOPEN", "-1", ""},
        {"FETCHDIAL", "12345678", ""},
        {"FETCHDIAL", "-2147483648",
         "FETCHDIAL: \"-2147483648\" is not a number from 0 to 2147483647, nor -1 (no value)."},
    };
    // Accepted cases do change the store, so the snapshot is taken anew for each case. ENABLECACHE
    // and PROXYPROXY are both A in every block, since without them the days and the proxy port
    // would not be read and their bad values would go unnoticed.
    for (const auto& c : cases) {
        const std::string before = Export();
        // The case's keyword comes first, and the first of two counts.
        TestBlock set{{c.keyword, c.value}, {"ENABLECACHE", "A"}, {"DAYSCACHED", "14"},
                      {"PROXYPROXY", "A"},  {"PROXYHHOST", "up"}, {"PROXYHPORT", "3128"}};
        const std::string refusal = c.refusal;
        // Returns 0 for accepted and 1 for refused input, which norvo call passes on as its exit
        // status.
        EXPECT_EQ(WiseSetConfig(set.Get()), refusal.empty() ? 0 : 1) << c.keyword << "=" << c.value;
        if (refusal.empty()) {
            EXPECT_EQ(TakeMessage(), "") << c.keyword << "=" << c.value;
        } else {
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + refusal + " Nothing was changed.");
            EXPECT_EQ(Export(), before) << c.keyword << "=" << c.value;
        }
        // Six were put in, counting a repeated keyword twice; Set must neither add nor remove any.
        EXPECT_EQ(set.Count(), 6u); // the script's variables are as they were
    }
}

TEST(HlpNumbers, ReadFromTheirStartWithoutWrapping) {
    // Two results must be kept apart: a text without digits gives 0, and a number too large for 32
    // bits gives no value, which the callers turn into a refusal. A sign has to touch its digits,
    // so "- 3" is 0. Leading zeros do not count towards an overflow. The smallest value is written
    // as a subtraction because 2147483648 does not fit a 32-bit int.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"12abc", 12},        {"", 0},           {"abc", 0},          {" \t-5", -5},
        {"+7", 7},            {"- 3", 0},        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},            {"-2147483648", -2147483647 - 1},
        {"-2147483649", std::nullopt},           {"99999999999", std::nullopt},
        {"0000000000000000000042", 42},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberValue(c.text), c.value) << c.text;
}

TEST_F(HlpKeywordConfig, AcceptedNumbersAreStoredInTheirFields) {
    TestBlock set{{"ENABLECACHE", "A"},         {"DAYSCACHED", "-1"}, {"WEBPORT", "65535"},     {"SMTPPORT", "25x"},
                  {"RASTIMEOUT", "2147483647"}, {"FETCHOPEN", "-1"},  {"FETCHDIAL", "12345678"}};
    EXPECT_EQ(WiseSetConfig(set.Get()), 0);
    // -1 is kept as it is, with all 32 bits set, and so reads back as the same "no value".
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Hex("FF FF FF FF"));
    auto stored = StoredResources("Resources");
    // Only the two ports that were given make an entry. A service whose port is missing counts as
    // 0 and is left out of the list.
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].fromPort, 65535);
    EXPECT_EQ(stored[1].fromPort, 25);
    // 2147483647 is 7FFFFFFF, stored with its lowest byte first. It is the largest value the field
    // takes without turning negative when read back.
    EXPECT_EQ(Get(kRasKey, "RASTimeout"), Hex("FF FF FF 7F"));
    EXPECT_EQ(Get(kPop3Key, "POP3CheckTime"), Hex("FF FF FF FF"));
    EXPECT_EQ(Get(kPop3Key, "POP3DialTime"), Dword(12345678)); // read whole, not cut to 7 characters
}

// A number that is not read is not checked: the days without "A" in ENABLECACHE, the master proxy
// port without "A" in PROXYPROXY.
TEST_F(HlpKeywordConfig, NumbersThatAreNotReadAreNotRefused) {
    TestBlock set{{"ENABLECACHE", "B"}, {"DAYSCACHED", "-5"}, {"PROXYPROXY", "B"}, {"PROXYHPORT", "99999"}};
    EXPECT_EQ(WiseSetConfig(set.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    // The ignored numbers are replaced by fixed ones: 0 days for a cache that is off and 8080 for
    // an unused proxy port. The -5 and 99999 leave no trace.
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(0));
    EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(8080));
}

// What WiseGetConfig prints for a store that lacks the values (-1, and 65535 for the master proxy
// port, which is not read without a master proxy) goes back in unchanged, also with the cache
// switched on by hand.
TEST_F(HlpKeywordConfig, GetEditSetKeepsWorkingOnAStoreWithoutTheValues) {
    TestBlock get;
    // The checks that follow use ASSERT because the rest of the test only means something if the
    // block really holds the "no value" numbers.
    WiseGetConfig(get.Get());
    ASSERT_EQ(get.Value("DAYSCACHED"), "-1");
    ASSERT_EQ(get.Value("RASTIMEOUT"), "-1");
    ASSERT_EQ(get.Value("FETCHOPEN"), "-1");
    ASSERT_EQ(get.Value("FETCHDIAL"), "-1");
    ASSERT_EQ(get.Value("PROXYHPORT"), "65535");
    // Both keywords are already in the block, so this replaces their values in place, as a script
    // would edit them. With the cache on, the -1 days are now read and must pass the range check.
    SetScriptVariable(get.Get(), "ENABLECACHE", "A");
    SetScriptVariable(get.Get(), "WEBPORT", "3128");
    EXPECT_EQ(WiseSetConfig(get.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    // The missing values now exist in the store as -1, where before they were absent. Both states
    // print the same.
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Hex("FF FF FF FF"));
    EXPECT_EQ(Get(kRasKey, "RASTimeout"), Hex("FF FF FF FF"));
    EXPECT_EQ(Get(kPop3Key, "POP3CheckTime"), Hex("FF FF FF FF"));
    EXPECT_EQ(Get(kPop3Key, "POP3DialTime"), Hex("FF FF FF FF"));
    EXPECT_EQ(StoredResources("Resources").at(0).fromPort, 3128);

    // A second round starting from the stored -1 instead of the missing value; it has to be
    // accepted as well, or scripts would work once and then fail.
    TestBlock again;
    WiseGetConfig(again.Get());
    for (const char* keyword : {"DAYSCACHED", "RASTIMEOUT", "FETCHOPEN", "FETCHDIAL"})
        EXPECT_EQ(again.Value(keyword), "-1") << keyword;
    EXPECT_EQ(again.Value("WEBPORT"), "3128");
    EXPECT_EQ(WiseSetConfig(again.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
}

TEST_F(HlpKeywordConfig, ProxyFlagBClearsTheMasterProxy) {
    // A host from an earlier setup, which the B must clear and not merely leave unused.
    PutString(kCacheKey, "MasterProxy", "old");
    TestBlock set{{"PROXYPROXY", "B"}, {"PROXYHHOST", "up.example"}, {"PROXYHPORT", "3128"}};
    WiseSetConfig(set.Get());
    EXPECT_EQ(Get(kCacheKey, "MasterProxy"), Sz(""));
    EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(8080));
    TestBlock get;
    WiseGetConfig(get.Get());
    EXPECT_EQ(get.Value("PROXYPROXY"), "B");
    EXPECT_EQ(get.Value("PROXYHHOST"), "");
    // Once Set has run, the port is a stored 8080 and no longer the 65535 of a missing value.
    EXPECT_EQ(get.Value("PROXYHPORT"), "8080");

    // The same host and port with only the letter changed, which shows that the letter decides
    // whether they are stored.
    TestBlock on{{"PROXYPROXY", "A"}, {"PROXYHHOST", "up.example"}, {"PROXYHPORT", "3128"}};
    WiseSetConfig(on.Get());
    TestBlock again;
    WiseGetConfig(again.Get());
    EXPECT_EQ(again.Value("PROXYPROXY"), "A");
    EXPECT_EQ(again.Value("PROXYHHOST"), "up.example");
    EXPECT_EQ(again.Value("PROXYHPORT"), "3128");
}

TEST_F(HlpKeywordConfig, ABridgeSurvivesGetThenSet) {
    // A bridge has its own listening port, here 2328 in hexadecimal, 9000, and a target port and
    // host, 23 and "host". The test fails if Set rebuilds such an entry with default ports or
    // loses its host.
    const auto bridge = Hex("09 00 00 00 28 23 00 00 17 00 00 00 2C 01 00 00 05 00 00 00 68 6F 73 74 00");
    const auto www = Concat({Hex("00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00"), Hex(kAnyAllowed)});
    // The web entry listens on 8080 and leads to port 80. Placing it before the bridge also checks
    // that the order of the list is kept.
    PutBinary(kResourcesKey, "Resources", Concat({www, bridge}));
    PutBinary(kResourcesKey, "Default Group", Concat({www, bridge}));
    TestBlock b;
    WiseGetConfig(b.Get());
    // The block from Get goes in unedited, so each byte that differs afterwards was lost or
    // altered on the way through the text variables.
    WiseSetConfig(b.Get());
    EXPECT_EQ(Get(kResourcesKey, "Resources"), Concat({www, bridge}));
    EXPECT_EQ(Get(kResourcesKey, "Default Group"), Concat({www, bridge}));
}

TEST_F(HlpKeywordConfig, SetWithoutVariablesTurnsEverythingOff) {
    PutBinary(kResourcesKey, "Resources", Hex("00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 01 00 00 00 00"));
    PutDword(kRasKey, "RASActive", 1);
    // Set describes the complete configuration: a keyword that is absent means off or empty, not
    // "leave as it is". A script that wants to change one setting has to call Get first and pass
    // everything back.
    TestBlock empty;
    EXPECT_EQ(WiseSetConfig(empty.Get()), 0);
    EXPECT_EQ(empty.Count(), 0u);
    // The value is still there with no bytes in it, which is different from a value that does not
    // exist.
    EXPECT_EQ(Get(kResourcesKey, "Resources"), std::vector<std::uint8_t>{});
    EXPECT_EQ(Get(kResourcesKey, "Default Group"), std::vector<std::uint8_t>{});
    EXPECT_EQ(Get(kCacheKey, "DaysCached"), Dword(0));
    EXPECT_EQ(Get(kCacheKey, "MasterProxyPort"), Dword(8080));
    EXPECT_EQ(Get(kCacheKey, "MasterProxy"), Sz(""));
    EXPECT_EQ(Get(kRasKey, "RASActive"), Dword(0));
    EXPECT_EQ(Get(kPop3Key, "POP3CheckTime"), Dword(0));
}

TEST_F(HlpKeywordConfig, DialupValuesRoundTrip) {
    // The keyword is CONECTION with one N, and scripts must spell it that way. Any text containing
    // B, such as "AB", turns the connection on.
    TestBlock set{{"OURRASCONN", "My ISP"}, {"RASUSER", "joe"},  {"RASPASS", "s3cret"}, {"RASTIMEOUT", "600"},
                  {"CONECTION", "AB"},      {"FETCHOPEN", "15"}, {"FETCHDIAL", "60"}};
    // Set to 1 beforehand, so the zeros expected below can only come from the call.
    PutDword(kRasKey, "RASKeepAlive", 1);
    PutDword(kRasKey, "RASUseDefault", 1);
    WiseSetConfig(set.Get());
    EXPECT_EQ(Get(kRasKey, "RASConnName"), Sz("My ISP"));
    EXPECT_EQ(Get(kRasKey, "RASUserName"), Sz("joe"));
    EXPECT_EQ(Get(kRasKey, "RASPassword"), Sz("s3cret"));
    EXPECT_EQ(Get(kRasKey, "RASTimeout"), Dword(600));
    EXPECT_EQ(Get(kRasKey, "RASActive"), Dword(1));
    EXPECT_EQ(Get(kRasKey, "RASKeepAlive"), Dword(0));
    EXPECT_EQ(Get(kRasKey, "RASUseDefault"), Dword(0));
    EXPECT_EQ(Get(kPop3Key, "POP3CheckTime"), Dword(15));
    EXPECT_EQ(Get(kPop3Key, "POP3DialTime"), Dword(60));

    TestBlock get;
    WiseGetConfig(get.Get());
    EXPECT_EQ(get.Value("OURRASCONN"), "My ISP");
    EXPECT_EQ(get.Value("RASUSER"), "joe");
    EXPECT_EQ(get.Value("RASPASS"), "s3cret");
    EXPECT_EQ(get.Value("RASTIMEOUT"), "600");
    // The state is set through CONECTION and read back as RASACTIVE: the two exports use different
    // keywords for it.
    EXPECT_EQ(get.Value("RASACTIVE"), "1");
    EXPECT_EQ(get.Value("FETCHOPEN"), "15");
    EXPECT_EQ(get.Value("FETCHDIAL"), "60");

    // Only "B" turns the connection on.
    TestBlock off{{"CONECTION", "A"}};
    // The letter A alone leaves the connection off, and as the other keywords are missing their
    // values are cleared too.
    WiseSetConfig(off.Get());
    EXPECT_EQ(Get(kRasKey, "RASActive"), Dword(0));
}

TEST_F(HlpKeywordConfig, SetWritesEachKeysValuesInTheirOrderAndTypes) {
    TestBlock set{{"OURRASCONN", "My ISP"}, {"RASUSER", "joe"}, {"RASPASS", "pw"}, {"CONECTION", "B"}};
    WiseSetConfig(set.Get());
    // The number after each name is the registry type: 1 is a string, 4 a 32-bit number, and 3,
    // used for the resource lists, is binary.
    const std::string sz = ":1", dword = ":4";
    // There is no value for the ENABLECACHE or PROXYPROXY letters, so Get has to work them out
    // from the values that are stored here.
    EXPECT_EQ(ValuesInOrder(kCacheKey),
              (std::vector<std::string>{"DaysCached" + dword, "MasterProxyPort" + dword, "MasterProxy" + sz}));
    EXPECT_EQ(ValuesInOrder(kPop3Key), (std::vector<std::string>{"POP3CheckTime" + dword, "POP3DialTime" + dword}));
    EXPECT_EQ(
        ValuesInOrder(kRasKey),
        (std::vector<std::string>{"RASUserName" + sz, "RASActive" + dword, "RASKeepAlive" + dword, "RASConnName" + sz,
                                  "RASUseDefault" + dword, "RASTimeout" + dword, "RASPassword" + sz}));
    EXPECT_EQ(ValuesInOrder(kResourcesKey), (std::vector<std::string>{"Resources:3", "Default Group:3"}));
}

TEST_F(HlpKeywordConfig, ATableThatIsFullTakesNoNewVariableAndGetStillReturnsZero) {
    // Room for two variables, both taken. Get tries to set 32, and those without a slot are
    // dropped without an error.
    TestBlock b(2);
    b.Add("%WEBPORT%", "1");
    b.Add("%OTHER%", "x");
    EXPECT_EQ(WiseGetConfig(b.Get()), 0);
    EXPECT_EQ(b.Count(), 2u);
    // Changed from "1" to "0" because no web service is stored.
    EXPECT_EQ(b.Value("WEBPORT"), "0"); // an existing variable is still set
    EXPECT_EQ(b.Value("OTHER"), "x");
}

TEST_F(HlpKeywordConfig, WithoutThePop3KeyTheFetchTimesAreNotStored) {
    // Set does not create the missing key: the fetch times are dropped without an error and the
    // dial-up values are stored as usual.
    DeleteKey(kPop3Key);
    TestBlock set{{"FETCHOPEN", "15"}, {"RASUSER", "joe"}};
    WiseSetConfig(set.Get());
    EXPECT_FALSE(KeyExists(kPop3Key));
    EXPECT_EQ(Get(kRasKey, "RASUserName"), Sz("joe"));
}

// The texts are names, passwords and host names the store keeps up to 255 characters: a longer one,
// or one with a line feed, a tab or an escape byte, is refused naming its keyword, not stored cut.
TEST_F(HlpKeywordConfig, LongTextsAndControlCharactersAreRefusedNamingTheKeyword) {
    PutString(kRasKey, "RASUserName", "old");
    PutBinary(kResourcesKey, "Resources", Hex("05 00 00 00 77 00 00 00 77 00 00 00 84 03 00 00 04 00 00 00 6F 6C 64 00"));
    // Every text keyword is tried with every bad value, 36 calls in all.
    const char* keywords[] = {"PROXYHHOST", "NNTPHOST",   "IRCHOST", "POP3HOST", "SMTPHOST",
                              "DNSHOST",    "OURRASCONN", "RASUSER", "RASPASS"};
    const struct {
        std::string value;
        std::string refusal;
    } values[] = {
        {std::string(256, 'x'), "the text is longer than 255 characters."},
        {"news\nevil", "\"news\\nevil\" holds a control character."},
        {"a\tb", "\"a\\x09b\" holds a control character."},
        {"\x1b[2J", "\"\\x1b[2J\" holds a control character."},
    };
    // One snapshot serves all calls, since each of them must be refused and leave the store as it
    // is.
    const std::string before = Export();
    for (const char* keyword : keywords) {
        for (const auto& v : values) {
            // PROXYPROXY is A so that the proxy host is read. Most of the other hosts come without
            // the port of their service, and a bad text is refused even then.
            TestBlock set{{keyword, v.value}, {"NNTPPORT", "119"}, {"PROXYPROXY", "A"}, {"PROXYHPORT", "3128"}};
            EXPECT_EQ(WiseSetConfig(set.Get()), 1) << keyword;
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + std::string(keyword) + ": " + v.refusal + " Nothing was changed.");
            EXPECT_EQ(Export(), before) << keyword;
        }
    }
    // 255 characters are stored whole.
    TestBlock fits{{"NNTPPORT", "119"}, {"NNTPHOST", std::string(255, 'n')}, {"RASUSER", std::string(255, 'u')}};
    EXPECT_EQ(WiseSetConfig(fits.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
    EXPECT_EQ(StoredResources("Resources").at(0).hostText, std::string(255, 'n'));
    EXPECT_EQ(Get(kRasKey, "RASUserName"), Sz(std::string(255, 'u')));
}

TEST_F(HlpKeywordConfig, PhonebookEntriesComeFromTheDialupLibrary) {
    // The entry lines cover a comment, a Windows line end and an empty line. Only the two names
    // come through, each followed by CR LF whatever ended its line in the file.
    WritePhonebook("# my connections\nMy ISP\r\n\nWork\n");
    TestBlock b;
    WiseGetConfig(b.Get());
    EXPECT_EQ(b.Value("RASCONN"), "My ISP\r\nWork\r\n");

    std::string many;
    // One entry more than there is room for. The result is an empty list, not the first 32 names,
    // so a script sees either all connections or none.
    for (int i = 0; i < 33; ++i)
        many += "Entry " + std::to_string(i) + "\n";
    WritePhonebook(many);
    TestBlock full;
    WiseGetConfig(full.Get());
    EXPECT_EQ(full.Value("RASCONN"), ""); // 33 entries do not fit the room for 32
}

TEST_F(HlpKeywordConfig, AMissingOrIncompleteDialupLibraryGivesNoEntriesAndNoMessage) {
    WritePhonebook("My ISP\n");
    testing_support::TempDir nothing;
    // The first folder holds no library at all, the second one that lacks some of what is needed.
    // Both must end like an empty phonebook, although the file does have an entry.
    for (const std::string& dir : {nothing.Path().string(), BinDir() + "/standin-tests/ras-incomplete"}) {
        // Takes the place of the fixture's library folder for one pass of the loop only.
        platform::ScopedLibraryDirectory libraries(dir);
        TestBlock b;
        WiseGetConfig(b.Get());
        EXPECT_EQ(b.Value("RASCONN"), "") << dir;
    }
    // WiseGetConfig may not tell the user about the missing library, since dial-up networking is
    // optional and the other settings are still read.
    EXPECT_TRUE(m_presenter.messages.empty());
}

} // namespace
