#include "store/ValueDescription.h"

#include "platform/Registry.h"
#include "tests/common/TableSupport.h"

using namespace store;
using platform::REG_BINARY;
using platform::REG_DWORD;
using platform::REG_SZ;
using testing_support::Hex;

namespace {

const std::string kRoot = "Software\\Norvo\\Gateway\\3.0";
const std::string kResources = kRoot + "\\Resources";
const std::string kSecurity = kResources + "\\Security";
const std::string kPop3 = kRoot + "\\POP3";

// An SMTP resource to mx.example, then a TCP bridge (whose short name says nothing) with no server.
constexpr const char* kTwoResources = "02 00 00 00 19 00 00 00 19 00 00 00 78 00 00 00 0B 00 00 00"
                                      " 6D 78 2E 65 78 61 6D 70 6C 65 00"
                                      " 09 00 00 00 50 00 00 00 17 00 00 00 2C 01 00 00 01 00 00 00 00";
constexpr const char* kSmtpLine = "kind SMTP, ports 25 -> 25, server mx.example, time-out 120";
constexpr const char* kSmtpJson =
    R"({"kind":2,"protocol":"SMTP","fromPort":25,"toPort":25,"server":"mx.example","timeout":120})";
// pop.isp:110, user joe, password s3, for the local user jo.
constexpr const char* kMapping = "07 70 6F 70 2E 69 73 70 6E 00 00 00 03 6A 6F 65 02 73 33 02 6A 6F";
// ann with the password pw12, bob with none.
constexpr const char* kUsers = "03 61 6E 6E 04 70 77 31 32 03 62 6F 62 00 00";

TEST(ValueDescription, DescribesEachKindOfValue) {
    const struct {
        const char* what;
        std::string key;
        const char* name;
        std::uint32_t type;
        std::string bytes;
        bool showSecrets;
        std::vector<std::string> lines;
        std::string json;
    } cases[] = {
        {"a number", kRoot, "DaysCached", REG_DWORD, "2A 01 00 00", false, {"298"}, R"({"dword":298})"},
        {"a number of the wrong size",
         kRoot,
         "DaysCached",
         REG_DWORD,
         "01 02 03",
         false,
         {"hex(4):01,02,03"},
         R"({"type":4,"hex":"01,02,03"})"},
        {"a text, up to its zero byte, controls escaped",
         kRoot,
         "CacheDir",
         REG_SZ,
         "61 22 5C 1B 5B 32 4A 09 80 E9 00 7A",
         false,
         {R"(a"\\x1b[2J\x09€é)"},
         R"({"text":"a\"\\\u001b[2J\t€é"})"},
        {"another type", kRoot, "List", 7, "61 00 00", false, {"hex(7):61,00,00"}, R"({"type":7,"hex":"61,00,00"})"},
        {"a record name outside the tree",
         "Software\\Other\\Resources",
         "Resources",
         REG_BINARY,
         "01 0a",
         false,
         {"hex:01,0a"},
         R"({"hex":"01,0a"})"},
        {"resources",
         kResources,
         "Resources",
         REG_BINARY,
         kTwoResources,
         false,
         {kSmtpLine, "kind TCP Bridge Proxy, ports 80 -> 23, server , time-out 300"},
         std::string("[") + kSmtpJson +
             R"(,{"kind":9,"protocol":"TCP Bridge Proxy","fromPort":80,"toPort":23,"server":"","timeout":300}])"},
        {"a group's resources, key and name in other letter case",
         "SOFTWARE\\norvo\\GATEWAY\\3.0\\resources",
         "Staff",
         REG_BINARY,
         "63 00 00 00 50 00 00 00 50 00 00 00 2C 01 00 00 01 00 00 00 00",
         false,
         {"kind 99, ports 80 -> 80, server , time-out 300"},
         R"([{"kind":99,"fromPort":80,"toPort":80,"server":"","timeout":300}])"},
        {"a resource then bytes short of a header",
         kResources,
         "Resources",
         REG_BINARY,
         "02 00 00 00 19 00 00 00 19 00 00 00 78 00 00 00 0B 00 00 00 6D 78 2E 65 78 61 6D 70 6C 65 00 01 02 03",
         false,
         {kSmtpLine, "hex:01,02,03"},
         std::string("[") + kSmtpJson + R"(,{"hex":"01,02,03"}])"},
        {"a host length past the end",
         kResources,
         "Resources",
         REG_BINARY,
         "00 00 00 00 50 00 00 00 50 00 00 00 2C 01 00 00 09 00 00 00 41",
         false,
         {"hex:00,00,00,00,50,00,00,00,50,00,00,00,2c,01,00,00,09,00,00,00,41"},
         R"([{"hex":"00,00,00,00,50,00,00,00,50,00,00,00,2c,01,00,00,09,00,00,00,41"}])"},
        {"group names",
         kResources,
         "TyrGroups",
         REG_BINARY,
         "05 53 74 61 66 66 03 4C 61 62 00",
         false,
         {"Staff", "Lab"},
         R"([{"group":"Staff"},{"group":"Lab"}])"},
        {"a group's two address ranges, To first",
         kSecurity,
         "Staff",
         REG_BINARY,
         "02 00 00 00 FF 00 00 0A 01 00 00 0A 09 01 A8 C0 00 01 A8 C0",
         false,
         {"10.0.0.1 - 10.0.0.255", "192.168.1.0 - 192.168.1.9"},
         R"([{"from":"10.0.0.1","to":"10.0.0.255"},{"from":"192.168.1.0","to":"192.168.1.9"}])"},
        {"an address pair cut short",
         kSecurity,
         "Staff",
         REG_BINARY,
         "02 00 00 00 FF 00 00 0A 01 00 00 0A 09 01",
         false,
         {"10.0.0.1 - 10.0.0.255", "hex:09,01"},
         R"([{"from":"10.0.0.1","to":"10.0.0.255"},{"hex":"09,01"}])"},
        {"an address value without its count",
         kSecurity,
         "Staff",
         REG_BINARY,
         "02 00",
         false,
         {"hex:02,00"},
         R"([{"hex":"02,00"}])"},
        {"a mail mapping",
         kPop3,
         "POP3Check",
         REG_BINARY,
         kMapping,
         false,
         {"server pop.isp, port 110, user joe, password ********, local user jo"},
         R"([{"server":"pop.isp","port":110,"user":"joe","password":"********","localUser":"jo"}])"},
        {"a mail mapping, secrets shown",
         kPop3,
         "POP3Check",
         REG_BINARY,
         kMapping,
         true,
         {"server pop.isp, port 110, user joe, password s3, local user jo"},
         R"([{"server":"pop.isp","port":110,"user":"joe","password":"s3","localUser":"jo"}])"},
        {"no mail mappings", kPop3, "POP3Check", REG_BINARY, "00", false, {}, "[]"},
        {"a cut mapping may hold a password",
         kPop3,
         "POP3Check",
         REG_BINARY,
         std::string(kMapping) + " 05 61 62",
         false,
         {"server pop.isp, port 110, user joe, password ********, local user jo",
          "(3 bytes that do not decode, hidden)"},
         R"([{"server":"pop.isp","port":110,"user":"joe","password":"********","localUser":"jo"},{"hiddenBytes":3}])"},
        {"a cut mapping, secrets shown",
         kPop3,
         "POP3Check",
         REG_BINARY,
         "05 61 62",
         true,
         {"hex:05,61,62"},
         R"([{"hex":"05,61,62"}])"},
        {"local users, an empty password masked too",
         kPop3,
         "POP3Config",
         REG_BINARY,
         kUsers,
         false,
         {"user ann, password ********", "user bob, password ********"},
         R"([{"user":"ann","password":"********"},{"user":"bob","password":"********"}])"},
        {"local users, secrets shown",
         kPop3,
         "POP3Config",
         REG_BINARY,
         kUsers,
         true,
         {"user ann, password pw12", "user bob, password "},
         R"([{"user":"ann","password":"pw12"},{"user":"bob","password":""}])"},
        {"the dial-up password",
         kRoot + "\\ras",
         "raspassword",
         REG_SZ,
         "73 65 63 00",
         false,
         {"********"},
         R"({"text":"********"})"},
        {"the dial-up password shown",
         kRoot + "\\RAS",
         "RASPassword",
         REG_SZ,
         "73 65 63 00",
         true,
         {"sec"},
         R"({"text":"sec"})"},
        // The gateway reads the mail values as passwords whatever their type.
        {"local users stored under another type",
         kRoot + "\\POP3",
         "POP3Config",
         platform::REG_NONE,
         "03 62 6f 62 06 73 65 63 72 65 74 00",
         false,
         {"********"},
         R"({"text":"********"})"},
        {"mail mappings stored as text",
         kRoot + "\\POP3",
         "POP3Check",
         REG_SZ,
         "61 40 62 00",
         false,
         {"********"},
         R"({"text":"********"})"},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> bytes = Hex(c.bytes);
        ValueDescription d = DescribeValue(c.key, c.name, c.type, bytes, c.showSecrets);
        EXPECT_EQ(d.lines, c.lines) << c.what;
        EXPECT_EQ(d.json, c.json) << c.what;
    }
}

} // namespace
