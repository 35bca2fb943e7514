// `norvo check` in-process: one stored configuration per problem, each with the line it must
// print and whether it is an error; the port probe against a socket the test holds; the lookup
// deadline against a resolver that never answers; and the check leaving the store as it was.

#include "check/ConfigCheck.h"
#include "check/MachineProbes.h"
#include "check/NameLookup.h"
#include "platform/SystemLibrary.h"
#include "service/FirstTimeSetup.h"
#include "settings/LoadReport.h"
#include "settings/SheetSettings.h"
#include "store/Groups.h"
#include "store/ResourceRecord.h"
#include "tests/admin/AdminTestSupport.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

namespace check_test {
namespace {

using namespace admin_test;
using check::CheckConfiguration;
using check::Problem;
using check::Severity;
using store::ResourceRecord;
using testing_support::Bytes;
using testing_support::Hex;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

/// Finds every port free, so that other programs on the machine do not change the outcome.
class FreePorts final : public check::PortProber {
public:
    // Neither the port nor the protocol flag is looked at, so records on ports a developer's
    // machine already uses still give no line. Tests that need real answers put the system prober
    // on top, as PortProbeTest does.
    check::PortState Probe(int, bool) override { return check::PortState::Free; }
};

std::uint32_t Address(const char* dotted) {
    return store::ParseDottedQuad(dotted);
}

// Holds a configuration that gives no line at all, so a test can plant one problem and demand
// exactly one line back. A change that makes the clean state report something breaks nearly all
// the tests built on this fixture, not just one.
class ConfigCheckTest : public AdminTest {
protected:
    // The two environment variables are set while the members are built, before the body installs
    // anything. /bin/true stands for the gateway because it exists and can be run; a path that is
    // no program would add an error of its own.
    ConfigCheckTest() : m_gateway("NORVO_GATEWAY", "/bin/true"), m_phonebook("NORVO_PHONEBOOK", m_dir.File("phonebook")) {
        // A configuration as first-run setup writes it, with one allowed range of a private network
        // and the default folders in place: no problem at all.
        {
            // The inner block ends the life of these settings before the folders and ranges below
            // are written, so no loaded page is still around when the store changes under it.
            admin::SheetSettings settings;
            EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        }
        // A missing cache folder is itself a warning, so it has to exist before the first check.
        fs::create_directories(CacheDir());
        fs::create_directories(LogDir());
        // A fresh configuration allows no range, which is reported while services are set up. This
        // one is private, so it does not count as open to the Internet either.
        SetRanges("Default Group", {{Address("192.168.0.0"), Address("192.168.0.255")}});
        // The table's RAS cases name a connection "Home", which is deliberately not one of these
        // two entries.
        std::ofstream(m_dir.File("phonebook")) << "My ISP\nOffice VPN\n";
        // Whatever was shown during installation is dropped, so an empty list later proves that
        // the check itself showed nothing.
        m_presenter.messages.clear();
    }

    // Ends in a separator on purpose: the tests append "!Proxy.fat" directly, and the expected
    // lines quote the folder with its closing slash.
    std::string CacheDir() const { return m_dir.File("cache-home") + "/norvo/cache/"; }
    std::string LogDir() const { return m_dir.File("state-home") + "/norvo/logs/"; }

    // Writes the same bytes under both names. The check reports a "Default Group" that differs
    // from "Resources", so changing only one of them would add a second line to a case about
    // something else.
    void SetRecords(const std::vector<ResourceRecord>& records) {
        auto bytes = store::EncodeResourceRecords(records);
        Put(Key("\\Resources"), "Resources", platform::REG_BINARY, bytes);
        Put(Key("\\Resources"), "Default Group", platform::REG_BINARY, bytes);
    }
    // Makes `group` the only listed group, replacing any earlier list, and then stores its ranges.
    // A group with ranges that is not listed is a problem of its own, which PutRanges is there to
    // plant. An empty `ranges` leaves the group listed with nothing allowed.
    void SetRanges(const std::string& group, const std::vector<store::AddressRange>& ranges) {
        std::vector<std::string_view> names{group};
        std::vector<std::uint8_t> image;
        // A failed ASSERT leaves only this helper, not the calling test; the test then goes on
        // with the old ranges and fails on its lines.
        ASSERT_TRUE(store::EncodeGroupNames(names, &image));
        Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY, image);
        Put(Key("\\Resources\\Security"), group, platform::REG_BINARY, store::EncodeAddressList(ranges));
    }

    /// Stores `ranges` as the group's address value without listing the group.
    void PutRanges(const std::string& group, const std::vector<store::AddressRange>& ranges) {
        Put(Key("\\Resources\\Security"), group, platform::REG_BINARY, store::EncodeAddressList(ranges));
    }
    /// The configuration every case of a table starts from.
    void RestoreClean() {
        // Deleting the whole tree also removes values that installation would not overwrite, such
        // as the ranges of the extra "Office" group. Rewriting the defaults over the old tree
        // would leave those behind for the next case.
        Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot);
        {
            admin::SheetSettings settings;
            EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        }
        SetRanges("Default Group", {{Address("192.168.0.0"), Address("192.168.0.255")}});
        // Cases also change things outside the store: the index file, the cache folder and the
        // gateway variable. Removing an index that was never written is no error. A new case that
        // touches another file or variable must have it put back here too.
        fs::remove(CacheDir() + "!Proxy.fat");
        fs::create_directories(CacheDir());
        setenv("NORVO_GATEWAY", "/bin/true", 1);
        m_presenter.messages.clear();
    }

    // Switches name lookups off, so results do not depend on the machine's name service. Servers
    // given as numbers are still checked for loops, as the looping cases of the table show.
    static check::CheckOptions Offline() {
        check::CheckOptions options;
        options.network = false;
        return options;
    }
    // Gives the problems as printed lines, in the order the check found them. Tests that also ask
    // whether there was an error call CheckConfiguration themselves, since the severity is only
    // text here.
    std::vector<std::string> Lines(bool network = false) {
        check::CheckOptions options;
        options.network = network;
        std::vector<std::string> lines;
        for (const Problem& p : CheckConfiguration(options))
            lines.push_back(check::ProblemLine(p));
        return lines;
    }

    // Declared before the scope that is given it, so it is built first and destroyed last; the
    // other way round the scope would be handed an object not yet built.
    FreePorts m_freePorts;
    check::ScopedPortProber m_scopedPorts{m_freePorts};
    service_test::ScopedEnv m_gateway, m_phonebook;
    platform::ScopedLibraryDirectory m_libraries{testing_support::BinDir()};
};

// Takes the host before the target port, while the record itself stores from, to, time-out and
// then the host. The numbers share one type, so swapped arguments would compile silently. The
// default of 120 s lies within the page's 0..3600 and adds no warning.
ResourceRecord Record(std::int32_t kind, std::int32_t from, std::string host, std::int32_t to,
                      std::int32_t timeout = 120) {
    return {kind, from, to, timeout, 0, std::move(host)};
}

// Four services, the first listening on port 8080. The tests depend on both facts: an added record
// is number 5, and a server at loopback port 8080 is the gateway itself.
const std::vector<ResourceRecord> kDefaults = store::DefaultResourceRecords();

// Keeps the defaults in front, so the added records are numbered from 5 on in the expected lines,
// and no warning about missing services or ranges joins in.
std::vector<ResourceRecord> DefaultsAnd(std::initializer_list<ResourceRecord> more) {
    std::vector<ResourceRecord> records = kDefaults;
    records.insert(records.end(), more);
    return records;
}

/// `count` ranges of 16 addresses each, one after another from 10.0.0.0: private, none overlapping.
std::vector<store::AddressRange> PrivateRanges(std::size_t count) {
    std::vector<store::AddressRange> ranges;
    for (std::uint32_t i = 0; i < count; ++i)
        ranges.push_back({Address("10.0.0.0") + 16 * i, Address("10.0.0.0") + 16 * i + 15});
    return ranges;
}

// The baseline for the rest: when this fails, look here first, because the extra line will show up
// in the other tests too.
TEST_F(ConfigCheckTest, FirstRunConfigurationHasNoProblem) {
    EXPECT_THAT(Lines(), IsEmpty());
    EXPECT_THAT(m_presenter.messages, IsEmpty());
}

// Runs a table in which each case plants one problem, compares the complete output, and puts the
// clean configuration back. Hints are part of the expected text, so rewording a message in the
// check means changing its case here.
TEST_F(ConfigCheckTest, EachPlantedProblemIsReportedWithItsKeyValueAndHint) {
    // Binary mode keeps the line ends exactly as given. The stream is a temporary, so the file is
    // closed and complete before the check reads it.
    const auto writeIndex = [this](const std::string& text) {
        std::ofstream(CacheDir() + "!Proxy.fat", std::ios::binary) << text;
    };
    const std::string goodLine = "http://example.com/ 0a1b2c3d\\9a2ac3ba.tyr\r\n";
    // A plain file where a folder is wanted. It lies outside the cache folder, so cases that
    // delete that folder leave it in place for the later ones.
    const std::string aFile = m_dir.File("a-file");
    std::ofstream(aFile) << "x";

    // `plant` breaks the clean configuration, `line` is the only line that may come out, and
    // `error` tells whether the problem counts as an error or only as a warning.
    struct Case {
        const char* name;
        std::function<void()> plant;
        std::string line;
        bool error;
    };
    // Expected lines are built here, before any case runs, while the lambdas run one at a time in
    // the loop below. Paths used in both must therefore not change between cases.
    const Case cases[] = {
        // Store: values a page reads.
        {"number reading as -1", [&] { PutDword("\\Cache", "DaysCached", 0xFFFFFFFFu); },
         "error: Cache DaysCached: holds FFFFFFFF, which reads as -1, so the Web Cache page shows message 104 "
         "\"Error reading Registry value\" and takes its default; set it on the Web Cache page and apply",
         true},
        {"missing text", [&] { DeleteValue("\\RAS", "RASConnName"); },
         "error: RAS RASConnName: is missing, so the Internet Connection page shows message 104 \"Error reading "
         "Registry value\" and takes its default; set it on the Internet Connection page and apply",
         true},
        {"text over 4096 bytes", [&] { PutSz("\\Logs", "Dir", std::string(4096, 'd')); },
         "error: Logs Dir: holds 4097 bytes, more than the 4096 a page reads, so the Logging page shows message "
         "104 \"Error reading Registry value\" and takes its default; set it on the Logging page and apply",
         true},
        {"missing key",
         [&] {
             // The subkey is deleted through a handle on its parent, which is closed again here.
             // The missing key gives one line for the page, not one for each of its values.
             platform::HKEY h = 0;
             Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, kRoot, platform::KEY_ALL_ACCESS, &h);
             Registry().DeleteTree(h, "Statistics");
             Registry().CloseKey(h);
         },
         "error: Statistics: the key is missing, so the Statistics page reads none of its values; open the sheet "
         "(norvo control) and apply the Statistics page to write them",
         true},
        // Resources.
        {"damaged record list",
         [&] {
             // Three stray bytes after the four whole records: 128 + 3 = 131. Both values get the
             // same damaged bytes, so that the difference between them is not reported as well.
             auto bytes = store::EncodeResourceRecords(kDefaults);
             bytes.insert(bytes.end(), {1, 2, 3});
             Put(Key("\\Resources"), "Resources", platform::REG_BINARY, bytes);
             Put(Key("\\Resources"), "Default Group", platform::REG_BINARY, bytes);
         },
         "error: Resources Resources: damaged: of its 131 bytes only the first 128 hold whole records (4); check "
         "the services on the Resources page and apply to store them whole",
         true},
        {"unknown kind", [&] { SetRecords(DefaultsAnd({Record(42, 4000, "Any allowed", 4000)})); },
         "error: Resources Resources: record 5 (From port 4000) has the unknown kind 42; remove it on the "
         "Resources page and add it again with a kind the page offers",
         true},
        {"From port out of range", [&] { SetRecords(DefaultsAnd({Record(0, 70000, "Any allowed", 80)})); },
         "error: Resources Resources: record 5 (From port 70000): the From port is outside 1..65535; choose a "
         "port on the Resources page",
         true},
        {"repeated From port", [&] { SetRecords(DefaultsAnd({Record(8, 8080, "Any allowed", 1080)})); },
         "error: Resources Resources: From port 8080 repeats (records 1 and 5); the gateway can listen on it only "
         "once; give one of them another From port on the Resources page",
         true},
        {"time-out beyond the page's limit", [&] { SetRecords(DefaultsAnd({Record(8, 1080, "Any allowed", 1080, 4000)})); },
         "warning: Resources Resources: record 5 (From port 1080): the time-out 4000 s is outside the page's "
         "0..3600; set a time-out from 0 to 3600 seconds on the Resources page",
         false},
        {"fixed server without a name", [&] { SetRecords(DefaultsAnd({Record(2, 2525, "mail host", 25)})); },
         "error: Resources Resources: record 5 (From port 2525): the server \"mail host\" is no server name; set "
         "the server this kind relays to on the Resources page",
         true},
        {"fixed server looping back", [&] { SetRecords(DefaultsAnd({Record(9, 9000, "127.0.0.1", 8080)})); },
         "error: Resources Resources: record 5 (From port 9000): the server \"127.0.0.1\" port 8080 is this gateway "
         "itself, a loop; point it at the real server",
         true},
        {"default group differs",
         [&] {
             // Only the copy is shortened to the first two records; "Resources" keeps its four, so
             // the difference is the single problem.
             Put(Key("\\Resources"), "Default Group", platform::REG_BINARY,
                 store::EncodeResourceRecords(std::vector<ResourceRecord>(kDefaults.begin(), kDefaults.begin() + 2)));
         },
         "warning: Resources Default Group: differs from \"Resources\", which the Resources page keeps equal to it; "
         "apply the Resources page to write both again",
         false},
        // Allowed Connections.
        {"no range while services exist", [&] { SetRanges("Default Group", {}); },
         "warning: Resources\\Security Default Group: no address range is allowed while 4 services are set up: "
         "nobody may use the gateway; add your local network's range on the Allowed Connections page "
         "(\"Generate\" adds this machine's subnets)",
         false},
        {"range ending before it begins", [&] { SetRanges("Default Group", {{Address("10.0.0.9"), Address("10.0.0.1")}}); },
         "error: Resources\\Security Default Group: the range 10.0.0.9 to 10.0.0.1 ends before it begins; enter it "
         "again on the Allowed Connections page with From not above To",
         true},
        {"whole Internet", [&] { SetRanges("Default Group", {{0, 0xFFFFFFFFu}}); },
         "error: Resources\\Security Default Group: the range 0.0.0.0 to 255.255.255.255 lets in every address: "
         "the gateway would serve the whole Internet (an open proxy); allow only your local network's range on "
         "the Allowed Connections page",
         true},
        {"public addresses", [&] { SetRanges("Default Group", {{Address("192.168.0.0"), Address("192.169.0.10")}}); },
         "warning: Resources\\Security Default Group: the range 192.168.0.0 to 192.169.0.10 reaches beyond the "
         "private and loopback blocks: the gateway would serve the Internet (an open proxy); allow only your "
         "local network's range on the Allowed Connections page",
         false},
        {"overlapping ranges",
         [&] {
             SetRanges("Default Group", {{Address("10.0.0.0"), Address("10.0.0.255")},
                                         {Address("10.0.1.0"), Address("10.0.1.9")},
                                         {Address("10.0.0.128"), Address("10.0.0.130")}});
         },
         "warning: Resources\\Security Default Group: the ranges 10.0.0.0 to 10.0.0.255 and 10.0.0.128 to "
         "10.0.0.130 overlap; join or remove one of them on the Allowed Connections page",
         false},
        {"damaged range list",
         [&] { Put(Key("\\Resources\\Security"), "Default Group", platform::REG_BINARY, Hex("02 00 00 00 FF 00 A8 C0 00 00 A8 C0 01")); },
         "error: Resources\\Security Default Group: damaged: of its 13 bytes only 12 hold whole ranges (1); check "
         "the ranges on the Allowed Connections page and apply",
         true},
        {"damaged group names",
         [&] {
             Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY,
                 testing_support::Concat({Hex("0D"), Bytes("Default Group"), Hex("05 61")}));
         },
         "error: Resources TyrGroups: damaged: of its 16 bytes only 15 hold whole group names (1); apply the "
         "Allowed Connections page to store the groups whole",
         true},
        {"more ranges than a group holds", [&] { SetRanges("Default Group", PrivateRanges(300)); },
         "error: Resources\\Security Default Group: holds 300 ranges, more than the 256 a group can hold, so only "
         "the first 256 are read; store at most 256 ranges for the group",
         true},
        {"address value longer than a page reads", [&] { SetRanges("Default Group", PrivateRanges(10000)); },
         "error: Resources\\Security Default Group: holds 80004 bytes (10000 ranges), more than the 4096 a page "
         "reads, so none of its ranges is read; store at most 256 ranges for the group",
         true},
        {"many ranges ending before they begin",
         [&] {
             // Three of the four are reversed and the second is in order. They are joined into one
             // line with the count and the first in stored order, so a long bad list cannot flood
             // the output.
             SetRanges("Default Group", {{Address("10.0.0.9"), Address("10.0.0.1")},
                                         {Address("10.0.1.0"), Address("10.0.1.9")},
                                         {Address("10.0.2.9"), Address("10.0.2.1")},
                                         {Address("10.0.3.9"), Address("10.0.3.1")}});
         },
         "error: Resources\\Security Default Group: 3 ranges end before they begin, the first 10.0.0.9 to 10.0.0.1; "
         "enter them again on the Allowed Connections page with From not above To",
         true},
        {"many public ranges",
         [&] {
             // The private range in the middle must not be counted: 2 of 3 are public.
             SetRanges("Default Group", {{Address("1.0.0.1"), Address("1.0.0.9")},
                                         {Address("10.0.1.0"), Address("10.0.1.9")},
                                         {Address("2.0.0.1"), Address("2.0.0.9")}});
         },
         "warning: Resources\\Security Default Group: 2 ranges reach beyond the private and loopback blocks, the "
         "first 1.0.0.1 to 1.0.0.9: the gateway would serve the Internet (an open proxy); allow only your local "
         "network's range on the Allowed Connections page",
         false},
        {"many overlapping ranges",
         [&] {
             // Five equal ranges could form 10 pairs, but the expected count is 4, one for each
             // range after the first.
             std::vector<store::AddressRange> same(5, {Address("10.0.0.1"), Address("10.0.0.9")});
             SetRanges("Default Group", same);
         },
         "warning: Resources\\Security Default Group: 4 pairs of ranges overlap, the first 10.0.0.1 to 10.0.0.9 and "
         "10.0.0.1 to 10.0.0.9; join or remove them on the Allowed Connections page",
         false},
        {"ranges of a group the list leaves out",
         [&] { PutRanges("Office", {{Address("10.1.0.0"), Address("10.1.0.255")}, {Address("10.2.0.0"), Address("10.2.0.9")}}); },
         "warning: Resources\\Security Office: holds 2 ranges, but \"TyrGroups\" does not list the group, so the "
         "gateway lets in none of them; enter the ranges on the Allowed Connections page, or delete the value",
         false},
        {"a script's ranges while no group is listed",
         [&] {
             // Differs from the "Office" case above in its hint: with no group listed, pressing OK
             // on the page lists "Default Group", whereas Office's ranges have to be entered again
             // or deleted.
             Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY, Hex("00"));
             PutRanges("Default Group", {{Address("10.0.0.1"), Address("10.0.0.9")}});
         },
         "warning: Resources\\Security Default Group: holds 1 range, but \"TyrGroups\" does not list the group, so "
         "the gateway lets in none of them; open the Allowed Connections page and press OK, which lists the group "
         "with these ranges",
         false},
        // Web Cache.
        {"cache folder missing but creatable", [&] { fs::remove_all(CacheDir()); },
         "warning: Cache CacheDir: \"" + CacheDir() +
             "\" does not exist yet; it can be created; open the Web Cache page, which creates it, or create it "
             "yourself",
         false},
        {"cache folder below a file", [&] { PutSz("\\Cache", "CacheDir", aFile + "/cache/"); },
         "error: Cache CacheDir: \"" + aFile + "/cache/\" does not exist and cannot be created (" + aFile +
             " is not a folder); choose another folder on the Web Cache page, or create it with the rights it needs",
         true},
        {"cache folder that is a file with a separator", [&] { PutSz("\\Cache", "CacheDir", aFile + "/"); },
         "error: Cache CacheDir: \"" + aFile + "/\" is not a folder; choose a folder on the Web Cache page", true},
        {"cache folder that is a file", [&] { PutSz("\\Cache", "CacheDir", aFile); },
         "error: Cache CacheDir: \"" + aFile + "\" is not a folder; choose a folder on the Web Cache page", true},
        {"relative cache folder", [&] { PutSz("\\Cache", "CacheDir", "C:\\CACHE\\"); },
         "warning: Cache CacheDir: \"C:\\CACHE\\\" is not an absolute path, so it depends on the gateway's "
         "working folder; choose a folder by its full path on the Web Cache page",
         false},
        {"damaged index lines", [&] { writeIndex(goodLine + "garbage\r\n" + goodLine + "http://x/ zz\r\n"); },
         "warning: Cache CacheDir: the cache index " + CacheDir() +
             "!Proxy.fat holds 2 damaged lines, the first at line 2; refresh the cache on the Web Cache page (or "
             "norvo cache refresh) to write it anew",
         false},
        {"partial index",
         [&] { writeIndex(goodLine + "Refersh.operation.did.not.complete. \r\nPartial.Cache.displayed. \r\n"); },
         "warning: Cache CacheDir: the cache index " + CacheDir() +
             "!Proxy.fat is partial: its last refresh did not complete; refresh the cache on the Web Cache page (or "
             "norvo cache refresh)",
         false},
        {"days beyond the page's limit", [&] { PutDword("\\Cache", "DaysCached", 40000); },
         "warning: Cache DaysCached: 40000 days is outside the page's 0..32672; set the days on the Web Cache page",
         false},
        {"master proxy port beyond the page's limit", [&] { PutDword("\\Cache", "MasterProxyPort", 0); },
         "warning: Cache MasterProxyPort: port 0 is outside the page's 1..32000; set the master proxy's port on "
         "the Web Cache page",
         false},
        {"master proxy looping back",
         [&] {
             // Loopback alone is not the point: port 8080 is the From port of the first default
             // service, so requests would come straight back to this gateway. The address is a
             // number, so this is found with lookups off.
             PutSz("\\Cache", "MasterProxy", "127.0.0.1");
             PutDword("\\Cache", "MasterProxyPort", 8080);
         },
         "error: Cache MasterProxy: the master proxy: the server \"127.0.0.1\" port 8080 is this gateway itself, a "
         "loop; point it at the real server",
         true},
        // Logging.
        {"log folder below a file",
         [&] {
             // Logging is switched on together with the bad folder. Enable = 1 adds no line of its
             // own, so the folder is the one problem reported.
             PutDword("\\Logs", "Enable", 1);
             PutSz("\\Logs", "Dir", aFile + "/logs/");
         },
         "error: Logs Dir: \"" + aFile + "/logs/\" does not exist and cannot be created (" + aFile +
             " is not a folder); choose another folder on the Logging page, or create it with the rights it needs",
         true},
        {"log folder that is a file with a separator",
         [&] {
             // A closing backslash counts as a separator just as "/" does: the path is reported as
             // an existing file that is no folder, not as something missing.
             PutDword("\\Logs", "Enable", 1);
             PutSz("\\Logs", "Dir", aFile + "\\");
         },
         "error: Logs Dir: \"" + aFile + "\\\" is not a folder; choose a folder on the Logging page", true},
        {"log size beyond the page's limit", [&] { PutDword("\\Logs", "MaxSize", 2001); },
         "warning: Logs MaxSize: 2001 MB is outside the page's 1..2000; set the size on the Logging page", false},
        {"unknown recycle period", [&] { PutDword("\\Logs", "Recycle", 7); },
         "warning: Logs Recycle: the value 7 is none of 0 (daily), 1 (weekly), 2 (monthly) or 3 (after the size); "
         "choose when to start a new log file on the Logging page",
         false},
        // Internet Connection.
        {"connection not in the phone book",
         [&] {
             // The connection is made active along with a name the phone book lacks; both entries
             // written by the fixture have other names.
             PutDword("\\RAS", "RASActive", 1);
             PutSz("\\RAS", "RASConnName", "Home");
         },
         "error: RAS RASConnName: \"Home\" is no entry of the phone book; choose an existing connection on the "
         "Internet Connection page",
         true},
        // Gateway.
        {"gateway program missing", [&] { setenv("NORVO_GATEWAY", "/nonexistent/Zelta.exe", 1); },
         "error: Gateway Zelta.exe: $NORVO_GATEWAY names /nonexistent/Zelta.exe, which is no program that can be "
         "run; install the gateway, or set NORVO_GATEWAY to its path",
         true},
    };
    // Taken before the first case, as the state RestoreClean has to reach again after each one.
    const std::string clean = Snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // Keeps the problems themselves, not just their lines, because HasError below needs the
        // severities.
        std::vector<Problem> problems = CheckConfiguration(Offline());
        std::vector<std::string> lines;
        for (const Problem& p : problems)
            lines.push_back(check::ProblemLine(p));
        // Demands exactly this one line: a second problem caused by the same plant fails the case
        // as surely as a missing one.
        EXPECT_THAT(lines, ElementsAre(c.line));
        EXPECT_EQ(check::HasError(problems), c.error);
        // Several lines quote message 104, which the pages show. The check may only name it, never
        // bring it up.
        EXPECT_THAT(m_presenter.messages, IsEmpty());

        RestoreClean();
        // An ASSERT ends the loop here, since later cases would otherwise start from leftovers and
        // fail for reasons that have nothing to do with them.
        ASSERT_EQ(Snapshot(), clean);
    }
}

// Two problems of one page or one value: each is reported, neither hides the other.
TEST_F(ConfigCheckTest, ProblemsOfOnePageAreEachReported) {
    std::vector<store::AddressRange> reversed = PrivateRanges(300);
    for (store::AddressRange& r : reversed)
        std::swap(r.from, r.to);
    const struct {
        const char* name;
        std::function<void()> plant;
        std::vector<std::string> lines;
    } cases[] = {
        {"a timeout that cannot be read, and a connection missing from the phone book",
         [&] {
             // All bits set reads as -1, which a page takes for a failed read. The page then falls
             // back to its default for this value, and the check must still go on to the
             // connection name.
             PutDword("\\RAS", "RASTimeout", 0xFFFFFFFFu);
             PutDword("\\RAS", "RASActive", 1);
             PutSz("\\RAS", "RASConnName", "Home");
         },
         {"error: RAS RASTimeout: holds FFFFFFFF, which reads as -1, so the Internet Connection page shows message "
          "104 \"Error reading Registry value\" and takes its default; set it on the Internet Connection page and "
          "apply",
          "error: RAS RASConnName: \"Home\" is no entry of the phone book; choose an existing connection on the "
          "Internet Connection page"}},
        {"more ranges than a group holds, each ending before it begins",
         [&] { SetRanges("Default Group", reversed); },
         {"error: Resources\\Security Default Group: holds 300 ranges, more than the 256 a group can hold, so only "
          "the first 256 are read; store at most 256 ranges for the group",
          "error: Resources\\Security Default Group: 256 ranges end before they begin, the first 10.0.0.15 to "
          "10.0.0.0; enter them again on the Allowed Connections page with From not above To"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        // Compares whole vectors, so the order of the two lines is fixed as well as their text.
        EXPECT_EQ(Lines(), c.lines);
        RestoreClean();
    }
}

TEST_F(ConfigCheckTest, JsonHoldsOneObjectPerProblem) {
    // No problems still give a valid document: an empty array on one line, with its line end.
    EXPECT_EQ(check::ProblemsJson({}), "[]\n");
    // Planted before the bad record, yet expected after it: the output follows the order of the
    // check, not the order in which values were stored.
    PutDword("\\Logs", "Recycle", 7);
    SetRecords(DefaultsAnd({Record(2, 2525, "m\"a\\i l\x01", 25)}));
    EXPECT_EQ(check::ProblemsJson(CheckConfiguration(Offline())),
              "[\n"
              "  {\"severity\": \"error\", \"key\": \"Resources\", \"value\": \"Resources\", \"message\": \"record 5 "
              "(From port 2525): the server \\\"m\\\"a\\\\i l\\u0001\\\" is no server name\", \"hint\": \"set "
              "the server this kind relays to on the Resources page\"},\n"
              "  {\"severity\": \"warning\", \"key\": \"Logs\", \"value\": \"Recycle\", \"message\": \"the value 7 is "
              "none of 0 (daily), 1 (weekly), 2 (monthly) or 3 (after the size)\", \"hint\": \"choose when to start "
              "a new log file on the Logging page\"}\n"
              "]\n");
}

TEST_F(ConfigCheckTest, StoreWithoutConfigurationIsOneError) {
    // With the root gone, every page's key is missing too. The check must stop at the one line
    // that explains it and not list each page as broken.
    Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot);
    EXPECT_THAT(Lines(), ElementsAre("error: (root): the store holds no configuration "
                                     "(HKLM\\Software\\Norvo\\Gateway\\3.0 is missing); open the sheet once (norvo "
                                     "control) to install it"));
}

// Plants what would tempt a page load to act: missing folders, which a page creates, and an
// unreadable value, for which a page shows a message. The check reports three problems and leaves
// all of it alone.
TEST_F(ConfigCheckTest, ReadingCreatesNoFolderAndShowsNothing) {
    fs::remove_all(CacheDir());
    PutDword("\\Logs", "Enable", 1);
    fs::remove_all(LogDir());
    PutDword("\\Cache", "CacheStatView", 0xFFFFFFFFu);
    // Taken after the plants, so the comparison below covers only what the check itself does.
    const std::string before = Snapshot();
    std::vector<Problem> problems = CheckConfiguration(Offline());
    EXPECT_EQ(problems.size(), 3u);
    EXPECT_FALSE(fs::exists(CacheDir()));
    EXPECT_FALSE(fs::exists(LogDir()));
    EXPECT_EQ(Snapshot(), before);
    EXPECT_THAT(m_presenter.messages, IsEmpty());
}

TEST_F(ConfigCheckTest, PageLoadsKeepTheirMessagesAndFolders) {
    // The pages themselves still show message 104 and create their folders, in their order.
    fs::remove_all(CacheDir());
    // The counterpart to the test above: the same kind of value, read by the page itself.
    PutDword("\\Cache", "DaysCached", 0xFFFFFFFFu);
    // Built without a report, so the failed read is shown to the user, the folder is created and
    // daysCached falls back to 20.
    admin::CacheSettings cache;
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(ReadFailed()));
    EXPECT_TRUE(fs::is_directory(CacheDir()));
    EXPECT_EQ(cache.daysCached, 20);

    admin::LoadReport report;
    // Given a report, the same load puts the value's name there and shows nothing. The default of
    // 20 applies either way, so callers get usable settings in both modes.
    admin::CacheSettings quiet(&report);
    EXPECT_THAT(report.unreadable, ElementsAre("DaysCached"));
    EXPECT_EQ(quiet.daysCached, 20);
    // Still the one message from the first load; the quiet one added none.
    EXPECT_EQ(m_presenter.messages.size(), 1u);
}

// --- Ports, probed for real ---

class PortProbeTest : public ConfigCheckTest {
protected:
    /// A socket of the test's own on an ephemeral port of all addresses.
    static platform::UniqueFd Hold(int type, std::uint16_t* port, bool listen, bool reuse = false) {
        // Closed on exec, so a program started meanwhile cannot inherit the socket and keep the
        // port taken after the test lets go.
        platform::UniqueFd fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
        int on = 1;
        // Has to come before bind, because the option is looked at when the address is bound.
        if (reuse)
            ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Left at zero, the address means all interfaces and port 0 asks the system for a free
        // one. The port is read back after bind, so tests never depend on a fixed number being
        // free.
        sockaddr_in a{};
        a.sin_family = AF_INET;
        socklen_t size = sizeof a;
        // EXPECT, not ASSERT, because an ASSERT can only be used in a function returning void.
        EXPECT_EQ(::bind(fd.Get(), reinterpret_cast<sockaddr*>(&a), size), 0);
        if (listen) {
            EXPECT_EQ(::listen(fd.Get(), 4), 0);
        }
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&a), &size);
        *port = ntohs(a.sin_port);
        // The port stays taken only as long as the caller keeps this descriptor.
        return fd;
    }
};

TEST_F(PortProbeTest, PortsHeldByAnotherProgramAreErrorsNamingThem) {
    // Takes over from the fixture's prober, which calls every port free, until this test ends.
    check::ScopedPortProber real(check::SystemPortProber());
    std::uint16_t tcpPort = 0, udpPort = 0;
    // Both sockets are named so that they stay open past the check; a discarded result would be
    // closed at once and the port would be free again.
    platform::UniqueFd tcp = Hold(SOCK_STREAM, &tcpPort, true);
    platform::UniqueFd udp = Hold(SOCK_DGRAM, &udpPort, false);
    // Kind 8 is probed as TCP and kind 10 as UDP, as the expected lines show. As the fifth and
    // sixth records they are named 5 and 6.
    SetRecords(DefaultsAnd({Record(8, tcpPort, "Any allowed", 1080), Record(10, udpPort, "10.0.0.1", 53)}));
    std::vector<std::string> lines = Lines();
    // The defaults' own ports may be taken on this machine too; only the test's are asserted.
    EXPECT_THAT(lines, Contains("error: Resources Resources: TCP port " + std::to_string(tcpPort) +
                                " (record 5) is in use by another program on this machine; choose another From "
                                "port on the Resources page, or stop the program that holds it"));
    EXPECT_THAT(lines, Contains("error: Resources Resources: UDP port " + std::to_string(udpPort) +
                                " (record 6) is in use by another program on this machine; choose another From "
                                "port on the Resources page, or stop the program that holds it"));
}

TEST_F(PortProbeTest, ProbeBindsOnlyForItsOwnLengthAndIgnoresTimeWait) {
    std::uint16_t port = 0;
    {
        // A gateway that was just stopped: it listened with SO_REUSEADDR, as servers do, and
        // closed its side of a connection first, which lingers in TIME_WAIT.
        platform::UniqueFd listener = Hold(SOCK_STREAM, &port, true, true);
        // On Linux a listening socket keeps its port even against another bind with SO_REUSEADDR,
        // so this must be InUse whichever way the probe binds.
        EXPECT_EQ(check::ProbePort(port, false), check::PortState::InUse);
        platform::UniqueFd client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // The system completes the connection from the listener's queue, so connect returns before
        // accept is called and one thread is enough for both sides.
        ASSERT_EQ(::connect(client.Get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        platform::UniqueFd accepted(::accept(listener.Get(), nullptr, nullptr));
        ASSERT_TRUE(accepted);
        // The side that closes first is the one left in TIME_WAIT. Closing the accepted socket
        // before the client puts that state on the gateway's port, which is what the probe has to
        // see past.
        accepted.Close();
        char byte;
        // A result of 0 is the end of the stream: the server's close has arrived before the client
        // closes at the end of the block. Without this wait the order of the two closes would be
        // left to chance.
        EXPECT_EQ(::recv(client.Get(), &byte, 1, 0), 0);
    }
    // A TCP bind without SO_REUSEADDR would be refused here because of the lingering connection,
    // and a gateway just stopped would seem to be another program holding the port.
    EXPECT_EQ(check::ProbePort(port, false), check::PortState::Free);
    // The probe let go of it: the test can take it again, without SO_REUSEADDR for UDP.
    EXPECT_EQ(check::ProbePort(port, true), check::PortState::Free);
    // Asking twice in a row shows that the first probe closed its socket; otherwise the second
    // would find the port in use.
    EXPECT_EQ(check::ProbePort(port, true), check::PortState::Free);
}

// --- Name lookups, bounded ---

/// A resolver that answers from a table, fails for names it does not know, and never answers for
/// names beginning with "hang." until released.
class StandInResolver final : public check::NameResolver {
public:
    // Counts a lookup as started before it can block and as finished only once it is past the
    // wait. The gap between the two is the number still hanging, which the deadline test and the
    // fixture's destructor both read.
    bool Resolve(const std::string& host, std::vector<std::uint32_t>* addresses) override {
        ++started;
        if (host.starts_with("hang.")) {
            std::unique_lock lock(mutex);
            // Waiting gives up the mutex, so several lookups can hang at once. The condition is
            // tested before sleeping, so a lookup that arrives after Release goes straight
            // through.
            released.wait(lock, [&] { return open; });
        }
        ++finished;
        if (host == "gw.example") {
            // Loopback, so that together with port 8080 this name leads back to the gateway. That
            // can be known only after resolving it.
            addresses->push_back(Address("127.0.0.1"));
            return true;
        }
        if (host == "mail.example") {
            addresses->push_back(Address("192.0.2.25"));
            return true;
        }
        // An unknown name fails at once. The check calls this "does not resolve", an error, while
        // a lookup that runs out of time is only a warning.
        return false;
    }
    // Sets the flag under the mutex, so a lookup between testing it and falling asleep cannot miss
    // the signal. It wakes all waiters, since several may hang, and it stays open for good.
    void Release() {
        std::lock_guard lock(mutex);
        open = true;
        released.notify_all();
    }

    // Atomic because the lookups count while the test reads, without taking the mutex.
    std::atomic<int> started{0}, finished{0};
    std::mutex mutex;
    std::condition_variable released;
    // Read and written only with `mutex` held.
    bool open = false;
};

class LookupTest : public ConfigCheckTest {
protected:
    // Runs before the members are destroyed, so the resolver is still there to be released.
    ~LookupTest() override {
        // The abandoned lookups end once released; wait for them so nothing outlives the test.
        m_resolver->Release();
        // At most 200 waits of 10 ms, about 2 s, so a lookup that never ends cannot hang the whole
        // test run. With nothing started the loop ends at once.
        for (int i = 0; i < 200 && m_resolver->finished < m_resolver->started; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Shared, so whoever still holds a reference keeps the resolver alive after the fixture drops
    // its own. Declared before the scope below, which is built from it.
    std::shared_ptr<StandInResolver> m_resolver = std::make_shared<StandInResolver>();
    check::ScopedNameResolver m_scopedResolver{m_resolver};
};

TEST_F(LookupTest, ServersResolveOrAreReported) {
    // Numbered 5, 6 and 7 after the defaults. The first resolves to an address that is not this
    // machine and gives no line, the second fails, and the third turns out to be the gateway.
    SetRecords(DefaultsAnd({Record(2, 2525, "mail.example", 25), Record(3, 1110, "nowhere.example", 110),
                            Record(9, 9000, "gw.example", 8080)}));
    EXPECT_THAT(Lines(true),
                ElementsAre("error: Resources Resources: record 6 (From port 1110): the server \"nowhere.example\" "
                            "does not resolve; correct the server's name, or check this machine's name service",
                            "error: Resources Resources: record 7 (From port 9000): the server \"gw.example\" port "
                            "8080 is this gateway itself, a loop; point it at the real server"));
    // Without lookups the names stay unasked.
    m_resolver->started = 0;
    // With lookups off, neither the unknown name nor the hidden loop can be found, and the check
    // stays silent about both instead of guessing.
    EXPECT_THAT(Lines(false), IsEmpty());
    EXPECT_EQ(m_resolver->started, 0);
}

TEST_F(LookupTest, LookupsThatNeverAnswerEndAtOneDeadlineForAll) {
    // Three servers and the master proxy below hang, four lookups from two different pages, to
    // show that they share one deadline.
    SetRecords(DefaultsAnd({Record(2, 2525, "hang.one", 25), Record(3, 1110, "hang.two", 110),
                            Record(5, 1119, "hang.three", 119)}));
    PutSz("\\Cache", "MasterProxy", "hang.four");
    // A steady clock, so a change of the system's time during the test cannot spoil the
    // measurement.
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> lines = Lines(true);
    const auto took = std::chrono::steady_clock::now() - start;
    // An ASSERT, because the lines are indexed just below and a shorter list would be read past
    // its end.
    ASSERT_EQ(lines.size(), 4u);
    // A warning, not an error: the server may well exist, and only the answer did not come in
    // time.
    EXPECT_EQ(lines[0], "warning: Resources Resources: record 5 (From port 2525): the server \"hang.one\" did not "
                        "resolve within 2 s; check this machine's name service");
    EXPECT_EQ(lines[3], "warning: Cache MasterProxy: the master proxy: the server \"hang.four\" did not resolve "
                        "within 2 s; check this machine's name service");
    // All four ran at once: one deadline, not four.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    // Four deadlines one after another would take 8 s. The lower bound sits just under 2 s to
    // allow for timer rounding, the upper one leaves room for a busy machine.
    EXPECT_LT(took, std::chrono::milliseconds(3500));
    EXPECT_EQ(m_resolver->started, 4);
    // None has answered yet, so the check came back by giving the lookups up and not by waiting
    // for them. The destructor releases them afterwards.
    EXPECT_EQ(m_resolver->finished, 0);
}

} // namespace
} // namespace check_test
