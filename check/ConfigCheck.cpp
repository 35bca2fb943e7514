/*
 * Loads the stored settings through the classes the settings pages use and turns what it finds
 * wrong into a list of problems, each with a severity, a key, a value name, a message and a hint.
 * Checker::Run drives it: it silences the presenter, stops early when the root key is missing,
 * loads the pages, then goes through the checks one after another. The resource and web cache
 * checks also queue server names, and the resource check collects the gateway's own ports, so the
 * loop check has to follow both. The functions at the end run a check, look for errors in its
 * result and render it as text or JSON.
 */
#include "check/ConfigCheck.h"

#include "cache/CacheIndex.h"
#include "check/MachineProbes.h"
#include "check/NameLookup.h"
#include "platform/FileSystem.h"
#include "platform/GatewayNames.h"
#include "platform/Presenter.h"
#include "platform/ProcessLauncher.h"
#include "platform/Registry.h"
#include "platform/TerminalText.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "service/PlatformTest.h"
#include "service/ServiceController.h"
#include "settings/CacheSettings.h"
#include "settings/DialUp.h"
#include "settings/DialingSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/GroupsSettings.h"
#include "settings/LoadReport.h"
#include "settings/LocalHostName.h"
#include "settings/LoggingSettings.h"
#include "settings/ResourcesSettings.h"
#include "settings/StatisticsSettings.h"
#include "store/ByteOrder.h"
#include "store/ConfigStore.h"
#include "store/Groups.h"
#include "store/ProtocolKind.h"
#include "store/ResourceRecord.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <set>

namespace check {
namespace {

using platform::JsonString;
using platform::Utf8FromWindows1252;
using store::AddressRange;
using store::DottedQuad;
using store::ResourceRecord;

// CheckFolder warns only strictly below this limit of 104,857,600 bytes. One byte less is shown as
// "99 MB", because Megabytes rounds down.
constexpr std::uint64_t kLowSpaceBytes = 100ull * 1024 * 1024;
constexpr std::string_view kRootKey = "(root)";
// Not a registry key: it labels the problems of the gateway's program and process, which belong to
// no stored value.
constexpr std::string_view kGatewayKey = "Gateway";
/// "min..max", a range the page's controls keep to.
template <typename T> std::string PageRange(const admin::FieldRange<T>& range) {
    return std::to_string(range.min) + ".." + std::to_string(range.max);
}

/// The key of a subkey suffix as the lines show it: without its leading backslash.
std::string KeyName(std::string_view suffix) {
    // The empty suffix means the root key and has to be caught first, since substr(1) on an empty
    // view throws. Any other suffix must begin with its backslash, because the first character is
    // dropped whatever it is: "\Resources\Security" becomes "Resources\Security".
    return suffix.empty() ? std::string(kRootKey) : std::string(suffix.substr(1));
}

/// Stored text inside a message: quoted, in UTF-8.
std::string Quoted(std::string_view stored) {
    // Messages and hints are UTF-8, while stored text is Windows-1252, so it is converted here
    // before it is joined to a message. The key and value fields of a problem stay as stored and
    // are converted on output. Converting either twice would garble characters outside ASCII.
    return "\"" + Utf8FromWindows1252(stored) + "\"";
}

std::string Megabytes(std::uint64_t bytes) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
}

/// Takes every message the settings code would show while loading, so that nothing pops up or is
/// printed; the check reports them as problems of the store.
class QuietPresenter final : public platform::Presenter {
public:
    // Keeps the text and answers as if the default button had been pressed, so that loading code
    // which asks a question carries on without a user.
    platform::Answer ShowMessage(std::string_view, std::string_view text, platform::Buttons buttons,
                                 platform::Icon) override {
        shown.emplace_back(text);
        return platform::DefaultAnswer(buttons);
    }
    bool ShowNotice(std::string_view, std::string_view text, bool) override {
        shown.emplace_back(text);
        return false;
    }
    // Declines without touching the output string, as if the user had cancelled.
    bool PickFolder(std::string_view, std::string*) override { return false; }
    bool OpenAddress(std::string_view) override { return false; }

    // Holds copies, because the views passed in need not outlive the call. Run turns each entry
    // into a warning once all checks are done.
    std::vector<std::string> shown;
};

// Holds the state of one check. Run moves the problem list out at the end, so an object serves for
// a single run.
class Checker {
public:
    explicit Checker(const CheckOptions& options) : m_options(options) {}

    std::vector<Problem> Run();

private:
    // Problems are appended in the order the checks find them, and both output functions keep that
    // order. The value name comes as a view and is copied, since it may point into a list that is
    // gone when the problems are read.
    void Add(Severity severity, std::string key, std::string_view value, std::string message, std::string hint) {
        m_problems.push_back({severity, std::move(key), std::string(value), std::move(message), std::move(hint)});
    }
    void Error(std::string key, std::string_view value, std::string message, std::string hint) {
        Add(Severity::Error, std::move(key), value, std::move(message), std::move(hint));
    }
    void Warning(std::string key, std::string_view value, std::string message, std::string hint) {
        Add(Severity::Warning, std::move(key), value, std::move(message), std::move(hint));
    }

    // Store: every value a page reads.
    void CheckPageValues(std::string_view page, std::string_view suffix, const admin::LoadReport& report);
    // Returns a phrase without a subject, such as "is missing", which callers continue with ", so
    // ...".
    std::string WhyUnreadable(std::string_view suffix, std::string_view name);

    // Resources.
    void CheckResourceValue(std::string_view valueName, const store::ResourceLoadNote& note,
                            const std::vector<ResourceRecord>& records, bool probe);
    void ProbeResourcePorts(std::string_view valueName, const std::vector<ResourceRecord>& records);
    void CheckServerLoops();

    // Allowed Connections.
    void CheckGroups(admin::GroupsSettings& groups, const store::GroupLoadNote& note, std::size_t services);

    // Web Cache, Logging.
    /// Whether the folder exists (its path as the file system names it in `existingPath`).
    bool CheckFolder(std::string_view suffix, std::string_view value, const std::string& stored, std::string_view page,
                     bool checkSpace, std::string* existingPath = nullptr);
    void CheckCacheIndex(const std::string& folder);
    void CheckWebCache(const admin::CacheSettings& cache, const admin::LoadReport& report);
    void CheckLogging(const admin::LoggingSettings& logging, const admin::LoadReport& report);

    // Internet Connection, Gateway.
    void CheckDialing(const admin::DialingSettings& dialing, const admin::LoadReport& report);
    void CheckGateway();

    /// A server name to look up once the records are read, and what names it.
    struct Server {
        // The key and value say where a problem is reported, the host is what gets looked up, and
        // the last one opens the message, for example "record 2 (From port 8080)" or "the master
        // proxy".
        std::string key, value, host, what;
        int port = 0;
    };

    // A reference, not a copy: the options must outlive the checker.
    const CheckOptions& m_options;
    std::vector<Problem> m_problems;
    // Filled by CheckResourceValue and CheckWebCache, read by CheckServerLoops. A server queued
    // after that call would never be looked up.
    std::vector<Server> m_servers;
    // The valid From ports of the main resource list, all within 1..65535. A server on this
    // machine with one of these ports is a loop.
    std::set<int> m_ownPorts;
    // Has to be set before the resources are checked, because it decides whether ports are probed,
    // and CheckGateway reads it again.
    bool m_gatewayRunning = false;
};

// Looks at the value afresh, since the load report only tells that reading failed. The tests run
// from the coarsest cause to the finest and the first that fits is returned, so their order
// matters: an oversized value would also pass the test for more than 4 bytes and get the less
// helpful text.
std::string Checker::WhyUnreadable(std::string_view suffix, std::string_view name) {
    store::SilentConfigKey key(platform::KEY_READ, suffix);
    platform::DWORD type = 0, size = 0;
    // The null data pointer asks for the type and size only, so a value of any length can be
    // measured without a buffer for it.
    if (!key || platform::CurrentRegistry().QueryValue(key.Get(), name, &type, nullptr, &size) != platform::ERROR_SUCCESS)
        return "is missing";
    if (size > store::kMaxValueBytes)
        return "holds " + std::to_string(size) + " bytes, more than the " + std::to_string(store::kMaxValueBytes) +
               " a page reads";
    if (size > 4)
        return "holds " + std::to_string(size) + " bytes where a number of 4 is read";
    if (store::ReadConfigDword(key.Get(), name) == store::kUnreadable)
        return "holds FFFFFFFF, which reads as -1";
    return "cannot be read";
}

// Turns a page's load report into errors. The later checks of single values skip what the report
// lists as unreadable, so that a value gets one line here and not a second one about the default
// that took its place.
void Checker::CheckPageValues(std::string_view page, std::string_view suffix, const admin::LoadReport& report) {
    std::string pageName(page);
    // A missing key makes all its values unreadable, so one error stands for them all.
    if (report.keyMissing) {
        Error(KeyName(suffix), "",
              "the key is missing, so the " + pageName + " page reads none of its values",
              "open the sheet (norvo control) and apply the " + pageName + " page to write them");
        return;
    }
    for (const std::string& name : report.unreadable) {
        Error(KeyName(suffix), name,
              WhyUnreadable(suffix, name) + ", so the " + pageName +
                  " page shows message 104 \"Error reading Registry value\" and takes its default",
              "set it on the " + pageName + " page and apply");
    }
}

// Checks one stored list of services. With `probe` set it also records the From ports, queues the
// servers and probes the ports. Run sets it for the main list only, so the default group's copy
// does not repeat those steps.
void Checker::CheckResourceValue(std::string_view valueName, const store::ResourceLoadNote& note,
                                 const std::vector<ResourceRecord>& records, bool probe) {
    const std::string key = KeyName(store::kResourcesSuffix);
    const std::string value(valueName);
    if (note.keyMissing)
        return; // reported with the store's keys
    if (!note.valueRead) {
        Error(key, value, WhyUnreadable(store::kResourcesSuffix, valueName) + ", so the gateway offers no services",
              "apply the Resources page to write the services again");
        return;
    }
    // Damage is found by working backwards: the records that were read are measured as they would
    // be encoded, and the result is compared with the stored length. If 100 bytes are stored and
    // the records read account for 80, the remaining 20 belong to no whole record.
    std::size_t whole = store::EncodedResourceSize(records);
    if (whole != note.storedBytes) {
        Error(key, value,
              "damaged: of its " + std::to_string(note.storedBytes) + " bytes only the first " +
                  std::to_string(whole) + " hold whole records (" + std::to_string(records.size()) + ")",
              "check the services on the Resources page and apply to store them whole");
    }
    // Maps each valid From port to the index of the first record using it. With From ports 80, 0
    // and 80, the second record is out of range and never enters the map, and the third is
    // reported as repeating, "records 1 and 3".
    std::map<int, std::size_t> firstOfPort;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ResourceRecord& r = records[i];
        const std::string which = "record " + std::to_string(i + 1) + " (From port " + std::to_string(r.fromPort) + ")";
        const store::ProtocolKindInfo* kind = store::FindProtocolKind(r.kind);
        if (kind == nullptr)
            Error(key, value, which + " has the unknown kind " + std::to_string(r.kind),
                  "remove it on the Resources page and add it again with a kind the page offers");
        // The chain gives at most one error per From port, and its order matters: only ports in
        // range reach the map, and a repeated control port is reported as a repeat, having been
        // reported as the control port at its first record.
        if (r.fromPort < 1 || r.fromPort > 65535) {
            Error(key, value, which + ": the From port is outside 1..65535", "choose a port on the Resources page");
        } else if (auto [at, added] = firstOfPort.emplace(r.fromPort, i); !added) {
            Error(key, value,
                  "From port " + std::to_string(r.fromPort) + " repeats (records " + std::to_string(at->second + 1) +
                      " and " + std::to_string(i + 1) + "); the gateway can listen on it only once",
                  "give one of them another From port on the Resources page");
        } else if (r.fromPort == platform::ControlPort()) {
            Error(key, value, which + " is the gateway's control port",
                  "choose another From port on the Resources page");
        }
        if (!admin::kTimeoutSpinRange.Holds(r.timeoutSeconds))
            Warning(key, value,
                    which + ": the time-out " + std::to_string(r.timeoutSeconds) + " s is outside the page's " +
                        PageRange(admin::kTimeoutSpinRange),
                    "set a time-out from " + std::to_string(admin::kTimeoutSpinRange.min) + " to " +
                        std::to_string(admin::kTimeoutSpinRange.max) + " seconds on the Resources page");
        // The checks below concern the server a record relays to. An unknown kind gives no ground
        // for judging it, and a kind marked anyServer is not held to a particular one.
        if (kind == nullptr || kind->anyServer)
            continue;
        // Not chained with the server name below, so one record can get both errors. A good name
        // with a bad port is still queued: its lookup is worth doing, and a port out of range can
        // never match one of the gateway's own.
        if (r.toPort < 1 || r.toPort > 65535)
            Error(key, value, which + ": the To port " + std::to_string(r.toPort) + " is outside 1..65535",
                  "set the server's port on the Resources page");
        if (!admin::ServerTextLongEnough(r.hostText) || admin::ServerNameHasBlank(r.hostText))
            Error(key, value, which + ": the server " + Quoted(r.hostText) + " is no server name",
                  "set the server this kind relays to on the Resources page");
        else if (probe)
            m_servers.push_back({key, value, r.hostText, which, r.toPort});
    }
    // The ports are collected even while the gateway runs and nothing is probed, because the loop
    // check needs them in either case.
    if (probe) {
        for (const auto& [port, index] : firstOfPort)
            m_ownPorts.insert(port);
        ProbeResourcePorts(valueName, records);
    }
}

// Chooses the protocol a port is probed with. Every kind not named here, unknown ones included, is
// probed as TCP.
bool IsUdpKind(std::int32_t kind) {
    return kind == store::KindDns || kind == store::KindUdpBridge || kind == store::KindSimpleUdpBridge;
}

void Checker::ProbeResourcePorts(std::string_view valueName, const std::vector<ResourceRecord>& records) {
    // A running gateway holds its own ports: probing them would only find it.
    if (m_gatewayRunning)
        return;
    const std::string key = KeyName(store::kResourcesSuffix);
    std::set<int> probed;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const ResourceRecord& r = records[i];
        // Ports out of range or repeated were reported by the caller. A repeated port is probed
        // once, with the protocol of its first record: if record 1 is a UDP kind on port 53 and
        // record 2 a TCP kind on 53, only UDP 53 is tried.
        if (r.fromPort < 1 || r.fromPort > 65535 || !probed.insert(r.fromPort).second)
            continue;
        const bool udp = IsUdpKind(r.kind);
        const std::string which =
            (udp ? "UDP" : "TCP") + std::string(" port ") + std::to_string(r.fromPort) + " (record " + std::to_string(i + 1) + ")";
        switch (CurrentPortProber().Probe(r.fromPort, udp)) {
        case PortState::InUse:
            Error(key, std::string(valueName), which + " is in use by another program on this machine",
                  "choose another From port on the Resources page, or stop the program that holds it");
            break;
        case PortState::NeedsRights:
            Warning(key, std::string(valueName),
                    which + " needs rights this user lacks (ports below 1024 are privileged)",
                    "run the gateway with the right to bind it, or choose a port from 1024 up");
            break;
        // An unknown state proves nothing about the port, so it is passed over like a free one.
        case PortState::Free:
        case PortState::Unknown:
            break;
        }
    }
}

// Looks up the queued servers together, then compares each with this machine's addresses and the
// gateway's own ports. It needs the complete queue and the complete port set, so it runs after the
// resource and web cache checks.
void Checker::CheckServerLoops() {
    std::vector<std::string> hosts;
    for (const Server& s : m_servers) {
        // Without lookups only what needs none is known: addresses, and this machine's own names.
        if (m_options.network || store::ParseDottedQuad(s.host) != 0xFFFFFFFFu)
            hosts.push_back(s.host);
    }
    // Hosts left out above have no entry in this map. For them only the comparison by name below
    // can show that they are this machine.
    std::map<std::string, Lookup> found = LookUpAll(hosts);
    const std::vector<std::uint32_t> own = LocalAddresses();
    const std::string localName = admin::QueryLocalHostName();
    for (const Server& s : m_servers) {
        // Compared by name first, so that a loop through "localhost" or the machine's own name is
        // found even when no lookup was made.
        bool local = platform::EqualsNoCase(s.host, "localhost") || platform::EqualsNoCase(s.host, localName);
        if (auto f = found.find(s.host); f != found.end()) {
            if (f->second.outcome == Lookup::Failed) {
                Error(s.key, s.value, s.what + ": the server " + Quoted(s.host) + " does not resolve",
                      "correct the server's name, or check this machine's name service");
                // A server without an address has been reported already, and its loop test is
                // skipped.
                continue;
            }
            if (f->second.outcome == Lookup::TimedOut) {
                Warning(s.key, s.value,
                        s.what + ": the server " + Quoted(s.host) + " did not resolve within " +
                            std::to_string(kLookupDeadline.count() / 1000) + " s",
                        "check this machine's name service");
                continue;
            }
            // One local address among several is enough, since a connection to that name may end
            // up at it.
            for (std::uint32_t a : f->second.addresses)
                local = local || IsLocalAddress(a, own);
        }
        // Both conditions are needed. With a service listening on 8080, a record relaying to
        // localhost port 8080 comes back to the gateway, while localhost port 3128 is another
        // program's as long as no record listens on 3128.
        if (local && m_ownPorts.contains(s.port))
            Error(s.key, s.value,
                  s.what + ": the server " + Quoted(s.host) + " port " + std::to_string(s.port) +
                      " is this gateway itself, a loop",
                  "point it at the real server");
    }
}

// Private blocks and loopback: a range within them serves only local networks.
struct Block {
    std::uint32_t first, last;
};
constexpr Block kLocalBlocks[] = {
    {0x0A000000u, 0x0AFFFFFFu}, // 10.0.0.0/8
    {0x7F000000u, 0x7FFFFFFFu}, // 127.0.0.0/8
    {0xAC100000u, 0xAC1FFFFFu}, // 172.16.0.0/12
    {0xC0A80000u, 0xC0A8FFFFu}, // 192.168.0.0/16
};

bool WithinLocalBlocks(const AddressRange& r) {
    return std::any_of(std::begin(kLocalBlocks), std::end(kLocalBlocks),
                       [&](const Block& b) { return r.from >= b.first && r.to <= b.last; });
}

std::string RangeText(const AddressRange& r) {
    return DottedQuad(r.from) + " to " + DottedQuad(r.to);
}

/// The values under "\Resources\Security" as stored, whatever their size.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> StoredSecurityValues() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> values;
    store::SilentConfigKey key(platform::KEY_READ, store::kSecuritySuffix);
    if (!key)
        return values;
    // Enumeration has no count to go by: it ends at the first index that does not succeed. A
    // missing key has already given an empty list.
    for (platform::DWORD i = 0;; ++i) {
        std::string name;
        platform::DWORD type = 0;
        std::vector<std::uint8_t> data;
        if (platform::CurrentRegistry().EnumValue(key.Get(), i, &name, &type, &data) != platform::ERROR_SUCCESS)
            break;
        values.emplace_back(std::move(name), std::move(data));
    }
    return values;
}

/// The number of ranges an address value says it holds (its first four bytes), at most as many
/// as its length holds.
std::size_t StoredRangeCount(const std::vector<std::uint8_t>& bytes) {
    // The length test also keeps the subtraction from wrapping around, as sizes are unsigned. A
    // value of 20 bytes that claims 5 ranges gives 2, because (20 - 4) / 8 = 2, and one of exactly
    // 4 bytes gives 0.
    return bytes.size() < 4 ? 0 : std::min<std::size_t>(store::ReadLe32(bytes.data()), (bytes.size() - 4) / 8);
}

std::string Ranges(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " range" : " ranges");
}

/// One kind of problem of a group's ranges: how often it occurs, and the first occurrence. A
/// group of hundreds of ranges gets one line per kind, not one per range.
struct RangeFinding {
    std::size_t count = 0;
    std::string first;
    void Add(std::string what) {
        if (count++ == 0)
            first = std::move(what);
    }
};

// Compares the groups as loaded with the raw values under the security key, since either alone
// hides something: the loaded groups do not show what was dropped, and the raw values do not show
// what is in effect. `services` serves only the last warning, about nobody being allowed in.
void Checker::CheckGroups(admin::GroupsSettings& settings, const store::GroupLoadNote& note, std::size_t services) {
    const std::string resourcesKey = KeyName(store::kResourcesSuffix);
    const std::string securityKey = KeyName(store::kSecuritySuffix);
    if (note.keyMissing)
        return; // reported with the store's keys
    if (!note.namesRead) {
        Error(resourcesKey, std::string(store::kGroupsValue),
              WhyUnreadable(store::kResourcesSuffix, store::kGroupsValue) + ", so no group of allowed addresses is read",
              "apply the Allowed Connections page to write it");
    } else {
        std::vector<std::string_view> names;
        for (std::size_t i = 0; i < settings.groups.Count(); ++i)
            names.push_back(settings.groups.Group(i).Name());
        std::vector<std::uint8_t> whole;
        // Works like the damage test for resources: the names that were read are encoded again,
        // and a length other than the stored one means some bytes belong to no whole name. If the
        // names cannot be encoded there is nothing to compare, so no error is given.
        if (store::EncodeGroupNames(names, &whole) && whole.size() != note.namesBytes)
            Error(resourcesKey, std::string(store::kGroupsValue),
                  "damaged: of its " + std::to_string(note.namesBytes) + " bytes only " +
                      std::to_string(whole.size()) + " hold whole group names (" + std::to_string(names.size()) + ")",
                  "apply the Allowed Connections page to store the groups whole");
    }

    const auto stored = StoredSecurityValues();
    // Ignores case, as the registry does for value names. The pointer leads into `stored`, which
    // stays unchanged to the end of the method.
    const auto storedValue = [&](std::string_view name) -> const std::vector<std::uint8_t>* {
        for (const auto& [valueName, bytes] : stored)
            if (platform::EqualsNoCase(valueName, name))
                return &bytes;
        return nullptr;
    };

    std::size_t allowedRanges = 0;
    // Whether a line already says that stored ranges are not in effect (then "no range is allowed"
    // would only repeat it, without the cause).
    bool rangesIgnored = false;
    for (std::size_t g = 0; g < settings.groups.Count(); ++g) {
        const store::AccessGroup& group = settings.groups.Group(g);
        const std::string name(group.Name());
        const std::vector<std::uint8_t>* bytes = storedValue(name);
        if (group.logonFlag != 0) {
            // No address value was read: a group whose members come from logon has none, but a
            // value that is there and could not be read leaves the group without its ranges.
            if (bytes != nullptr) {
                rangesIgnored = true;
                Error(securityKey, name,
                      (bytes->size() > store::kMaxValueBytes
                           ? "holds " + std::to_string(bytes->size()) + " bytes (" + Ranges(StoredRangeCount(*bytes)) +
                                 "), more than the " + std::to_string(store::kMaxValueBytes) + " a page reads"
                           : std::string("cannot be read")) +
                          ", so none of its ranges is read",
                      "store at most " + std::to_string(store::kMaxRanges) + " ranges for the group");
            }
            // Such a group has no loaded ranges, so none of the checks below apply to it.
            continue;
        }
        // A negative count would turn into a huge number in the cast and send the copying loop far
        // past the arrays, so it is taken as 0.
        const std::size_t count = static_cast<std::size_t>(std::max(group.rangeCount, 0));
        const std::size_t claimed = bytes ? StoredRangeCount(*bytes) : count;
        // Two cases where the stored length does not fit the ranges read. A value whose length
        // matches its own claim is whole but too long, so only its first ranges are in effect.
        // Otherwise, bytes left over mean damage: 3 ranges need 4 + 8 * 3 = 28 bytes, so a value
        // of 30 is reported. The index test guards against a group with no recorded length.
        if (claimed > store::kMaxRanges && g < note.addressBytes.size() && note.addressBytes[g] == 4 + 8 * claimed)
            Error(securityKey, name,
                  "holds " + Ranges(claimed) + ", more than the " + std::to_string(store::kMaxRanges) +
                      " a group can hold, so only the first " + std::to_string(count) + " are read",
                  "store at most " + std::to_string(store::kMaxRanges) + " ranges for the group");
        else if (g < note.addressBytes.size() && note.addressBytes[g] != 4 + 8 * count)
            Error(securityKey, name,
                  "damaged: of its " + std::to_string(note.addressBytes[g]) + " bytes only " +
                      std::to_string(4 + 8 * count) + " hold whole ranges (" + std::to_string(count) + ")",
                  "check the ranges on the Allowed Connections page and apply");
        std::vector<AddressRange> ranges;
        for (std::size_t i = 0; i < count; ++i)
            ranges.push_back({group.rangeFrom[i], group.rangeTo[i]});
        allowedRanges += ranges.size();
        RangeFinding reversed, everyAddress, beyondLocal, overlaps;
        for (const AddressRange& r : ranges) {
            if (!admin::RangeInOrder(r))
                reversed.Add(RangeText(r));
            else if (r.from == 0 && r.to == 0xFFFFFFFFu)
                everyAddress.Add(RangeText(r));
            else if (!WithinLocalBlocks(r))
                beyondLocal.Add(RangeText(r));
        }
        // Overlaps: in From order, each range against the one reaching furthest before it.
        std::vector<AddressRange> sorted = ranges;
        // A reversed range covers no addresses and would upset the sweep below, which relies on
        // `from` not being above `to`.
        std::erase_if(sorted, [](const AddressRange& r) { return !admin::RangeInOrder(r); });
        std::stable_sort(sorted.begin(), sorted.end(),
                         [](const AddressRange& a, const AddressRange& b) { return a.from < b.from; });
        for (std::size_t i = 1, reach = 0; i < sorted.size(); ++i) {
            if (sorted[i].from <= sorted[reach].to)
                overlaps.Add(RangeText(sorted[reach]) + " and " + RangeText(sorted[i]));
            if (sorted[i].to > sorted[reach].to)
                reach = i;
        }
        if (reversed.count == 1)
            Error(securityKey, name, "the range " + reversed.first + " ends before it begins",
                  "enter it again on the Allowed Connections page with From not above To");
        else if (reversed.count > 1)
            Error(securityKey, name,
                  std::to_string(reversed.count) + " ranges end before they begin, the first " + reversed.first,
                  "enter them again on the Allowed Connections page with From not above To");
        // Every address is no mistake of degree: the gateway would relay for anyone.
        if (everyAddress.count > 0)
            Error(securityKey, name,
                  "the range " + everyAddress.first +
                      " lets in every address: the gateway would serve the whole Internet (an open proxy)",
                  "allow only your local network's range on the Allowed Connections page");
        if (beyondLocal.count == 1)
            Warning(securityKey, name,
                    "the range " + beyondLocal.first + " reaches beyond the private and loopback blocks: the gateway "
                    "would serve the Internet (an open proxy)",
                    "allow only your local network's range on the Allowed Connections page");
        else if (beyondLocal.count > 1)
            Warning(securityKey, name,
                    std::to_string(beyondLocal.count) + " ranges reach beyond the private and loopback blocks, the "
                    "first " + beyondLocal.first + ": the gateway would serve the Internet (an open proxy)",
                    "allow only your local network's range on the Allowed Connections page");
        if (overlaps.count == 1)
            Warning(securityKey, name, "the ranges " + overlaps.first + " overlap",
                    "join or remove one of them on the Allowed Connections page");
        else if (overlaps.count > 1)
            Warning(securityKey, name,
                    std::to_string(overlaps.count) + " pairs of ranges overlap, the first " + overlaps.first,
                    "join or remove them on the Allowed Connections page");
    }

    // Ranges stored for a group that "TyrGroups" does not list (a script's WiseSetAddress writes
    // "Default Group" whatever the list holds) let nobody in.
    if (note.namesRead) {
        // Done only when the list of names was read, as otherwise every stored value would seem
        // unlisted.
        for (const auto& [valueName, bytes] : stored) {
            bool listed = false;
            for (std::size_t g = 0; g < settings.groups.Count() && !listed; ++g)
                listed = platform::EqualsNoCase(settings.groups.Group(g).Name(), valueName);
            // A value without ranges has nothing to lose by being unlisted, so it gets no line.
            const std::size_t count = StoredRangeCount(bytes);
            if (listed || count == 0)
                continue;
            rangesIgnored = true;
            // With no group listed, the page takes "Default Group"'s ranges into the group it
            // creates, and its OK lists that group.
            const bool pageTakesThem =
                settings.groups.Count() == 0 && platform::EqualsNoCase(valueName, admin::kDefaultGroupValue);
            Warning(securityKey, valueName,
                    "holds " + Ranges(count) + ", but \"" + std::string(store::kGroupsValue) +
                        "\" does not list the group, so the gateway lets in none of them",
                    pageTakesThem ? "open the Allowed Connections page and press OK, which lists the group with "
                                    "these ranges"
                                  : "enter the ranges on the Allowed Connections page, or delete the value");
        }
    }
    // Given only when there are services to use and no earlier line explains the lack of ranges.
    // The first group, if there is one, names the value, since that is where a range would be
    // added.
    if (allowedRanges == 0 && services > 0 && !rangesIgnored)
        Warning(securityKey, settings.groups.Count() > 0 ? std::string(settings.groups.Group(0).Name()) : "",
                "no address range is allowed while " + std::to_string(services) +
                    " services are set up: nobody may use the gateway",
                "add your local network's range on the Allowed Connections page (\"Generate\" adds this machine's "
                "subnets)");
}

// Reports on one folder and returns true only if it exists. An existing folder this user cannot
// write into counts as existing although it is an error, and one that could be created does not.
// `existingPath` is written only when the result is true.
bool Checker::CheckFolder(std::string_view suffix, std::string_view value, const std::string& stored,
                          std::string_view page, bool checkSpace, std::string* existingPath) {
    const std::string key = KeyName(suffix);
    const std::string name(value);
    const std::string pageName(page);
    if (stored.empty()) {
        Error(key, name, "no folder is set", "choose a folder on the " + pageName + " page");
        return false;
    }
    FolderState folder = ExamineFolder(stored);
    const std::string shown = Quoted(stored);
    // What a relative path names depends on the gateway's working folder, not on ours.
    if (folder.path.front() != '/') {
        Warning(key, name, shown + " is not an absolute path, so it depends on the gateway's working folder",
                "choose a folder by its full path on the " + pageName + " page");
        // The folder's state was examined from this program's working folder, so for a relative
        // path none of it is used, free space included.
        return false;
    }
    bool exists = false;
    switch (folder.kind) {
    case FolderState::Writable:
        exists = true;
        break;
    case FolderState::Creatable:
        Warning(key, name, shown + " does not exist yet; it can be created",
                "open the " + pageName + " page, which creates it, or create it yourself");
        break;
    case FolderState::NotCreatable:
        Error(key, name,
              shown + " does not exist and cannot be created" +
                  (folder.existingParent.empty()    ? std::string()
                   : folder.existingParentIsFolder ? " (" + folder.existingParent + " is not a folder this user may write into)"
                                                   : " (" + folder.existingParent + " is not a folder)"),
              "choose another folder on the " + pageName + " page, or create it with the rights it needs");
        break;
    case FolderState::NotFolder:
        Error(key, name, shown + " is not a folder", "choose a folder on the " + pageName + " page");
        break;
    case FolderState::NotWritable:
        Error(key, name, shown + " cannot be written by this user",
              "give the gateway's user the right to write into it, or choose another folder on the " + pageName +
                  " page");
        // Reading may work where writing does not, so the caller can still look at what the folder
        // holds.
        exists = true;
        break;
    }
    // Free space is compared only if it could be determined. It does not matter for a path that is
    // no folder or cannot become one, but it does for a folder still to be created.
    if (checkSpace && folder.freeBytes && *folder.freeBytes < kLowSpaceBytes &&
        folder.kind != FolderState::NotFolder && folder.kind != FolderState::NotCreatable)
        Warning(key, name, "only " + Megabytes(*folder.freeBytes) + " are free on the file system of " + shown,
                "free some space, or choose a folder on a larger file system on the " + pageName + " page");
    if (exists && existingPath)
        *existingPath = folder.path;
    return exists;
}

bool IsHex(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

/// An index line as a refresh writes it: address, blank, "HHHHHHHH\HHHHHHHH.ext".
bool WholeIndexLine(std::string_view line) {
    // The note lines a refresh may leave carry no address and file, so they have to be accepted
    // before the line is split.
    if (line == cache::kStoppedNoteLine || line == cache::kPartialNoteLine)
        return true;
    cache::IndexLine fields = cache::SplitIndexLine(line);
    if (!fields.address.starts_with(cache::kHttpScheme) && !fields.address.starts_with(cache::kFtpScheme))
        return false;
    std::string_view file = fields.file;
    // 21 is 8 hex digits, a backslash, 8 hex digits, a dot and an extension of 3 characters, as in
    // "0123ABCD\4567EF89.htm", where the backslash is at index 8 and the dot at 17. The size is
    // tested first because the indexing after it relies on it. The last test keeps blanks out of
    // the extension, which is otherwise free.
    return file.size() == 21 && IsHex(file.substr(0, 8)) && file[8] == '\\' && IsHex(file.substr(9, 8)) &&
           file[17] == '.' && file.find_first_of(" \t") == std::string_view::npos;
}

// Reads the index line by line and gives at most one warning. Damage goes before an incomplete
// refresh, since the same remedy cures both.
void Checker::CheckCacheIndex(const std::string& folder) {
    const std::string key = KeyName(store::kCacheSuffix);
    const std::string path = cache::CacheIndexPath(folder);
    platform::PathKind kind = platform::KindOfPath(path);
    if (kind == platform::PathKind::Missing || kind == platform::PathKind::Unreachable)
        return; // no index yet: the browser offers a refresh
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Warning(key, admin::kCacheDirValue, "the cache index " + path + " cannot be read",
                "give this user the right to read it, or refresh the cache on the Web Cache page");
        return;
    }
    std::string line;
    std::size_t number = 0, damaged = 0, first = 0;
    bool stopped = false;
    // getline splits at a single character, so the last one of the line end is used and the rest
    // is checked on each line.
    constexpr char kLineFeed = cache::kIndexLineEnd.back();
    while (std::getline(in, line, kLineFeed)) {
        ++number;
        // getline removes the separator. It is put back so that the line can be compared with the
        // full line end, and a line closed by the bare separator is found out.
        line += kLineFeed;
        const bool ended = line.ends_with(cache::kIndexLineEnd);
        // Removes the whole line end or, where it was not complete, just the character added
        // above, so that the content is judged without it.
        line.resize(line.size() - (ended ? cache::kIndexLineEnd.size() : 1));
        stopped = stopped || line == cache::kStoppedNoteLine;
        // The increment comes last in the condition, so it happens for damaged lines only, and the
        // old value of 0 marks the first of them. Lines are numbered from 1.
        if ((!ended || !WholeIndexLine(line)) && damaged++ == 0)
            first = number;
    }
    if (damaged > 0)
        Warning(key, admin::kCacheDirValue,
                "the cache index " + path + " holds " + std::to_string(damaged) + " damaged line" +
                    (damaged == 1 ? "" : "s") + ", the first at line " + std::to_string(first),
                "refresh the cache on the Web Cache page (or norvo cache refresh) to write it anew");
    else if (stopped)
        Warning(key, admin::kCacheDirValue,
                "the cache index " + path + " is partial: its last refresh did not complete",
                "refresh the cache on the Web Cache page (or norvo cache refresh)");
}

void Checker::CheckWebCache(const admin::CacheSettings& cache, const admin::LoadReport& report) {
    const std::string key = KeyName(store::kCacheSuffix);
    if (report.keyMissing)
        return;
    // The order of the conditions matters, because CheckFolder reports as it goes: it may run only
    // if caching is on and the stored path was read. The index is looked at only in a folder found
    // to exist, and `folder` is filled only then.
    if (std::string folder;
        cache.cachingProxy != 0 && !report.Unreadable(admin::kCacheDirValue) &&
        CheckFolder(store::kCacheSuffix, admin::kCacheDirValue, cache.cacheDirectory, "Web Cache", true, &folder))
        CheckCacheIndex(folder);
    // A value that could not be read is passed over here and below: it was reported with the
    // page's values, and the field does not hold what is stored.
    if (!report.Unreadable(admin::kDaysCachedValue) && !admin::kDaysCachedRange.Holds(cache.daysCached))
        Warning(key, admin::kDaysCachedValue,
                std::to_string(cache.daysCached) + " days is outside the page's " + PageRange(admin::kDaysCachedRange),
                "set the days on the Web Cache page");
    if (!report.Unreadable(admin::kMasterProxyPortValue) && !admin::kMasterProxyPortRange.Holds(cache.masterProxyPort))
        Warning(key, admin::kMasterProxyPortValue,
                "port " + std::to_string(cache.masterProxyPort) + " is outside the page's " +
                    PageRange(admin::kMasterProxyPortRange),
                "set the master proxy's port on the Web Cache page");
    // An empty name means no master proxy, which is no problem. A usable name joins the queue for
    // CheckServerLoops, whether caching is on or not, because a proxy that leads back to the
    // gateway is a loop like any other.
    if (!cache.masterProxy.empty()) {
        if (admin::ServerNameHasBlank(cache.masterProxy))
            Error(key, admin::kMasterProxyValue, Quoted(cache.masterProxy) + " is no server name",
                  "set the master proxy's name on the Web Cache page");
        else
            m_servers.push_back({key, std::string(admin::kMasterProxyValue), cache.masterProxy, "the master proxy",
                                 static_cast<int>(cache.masterProxyPort)});
    }
}

void Checker::CheckLogging(const admin::LoggingSettings& logging, const admin::LoadReport& report) {
    const std::string key = KeyName(store::kLogsSuffix);
    if (report.keyMissing)
        return;
    // The folder matters only while logging is on. Its free space is not checked, unlike the cache
    // folder's.
    if (logging.enable != 0 && !report.Unreadable(admin::kLogsDirValue))
        CheckFolder(store::kLogsSuffix, admin::kLogsDirValue, logging.directory, "Logging", false);
    if (!report.Unreadable(admin::kLogsMaxSizeValue) && !admin::kLogSizeRange.Holds(logging.maxSize))
        Warning(key, admin::kLogsMaxSizeValue,
                std::to_string(logging.maxSize) + " MB is outside the page's " + PageRange(admin::kLogSizeRange),
                "set the size on the Logging page");
    // Uses the page's own mapping from the stored number to a button. A negative result means that
    // no button stands for it.
    if (!report.Unreadable(admin::kLogsRecycleValue) && admin::RecycleButton(logging.recycle) < 0)
        Warning(key, admin::kLogsRecycleValue,
                "the value " + std::to_string(logging.recycle) +
                    " is none of 0 (daily), 1 (weekly), 2 (monthly) or 3 (after the size)",
                "choose when to start a new log file on the Logging page");
}

// Follows the conditions for dialing one by one and stops at the first that fails, since each
// later step depends on it: connecting is on, a connection is named, the library is there, the
// phone book can be listed, and the name is in it.
void Checker::CheckDialing(const admin::DialingSettings& dialing, const admin::LoadReport& report) {
    const std::string key = KeyName(store::kRasSuffix);
    if (report.keyMissing || report.Unreadable(admin::kRasActiveValue) || report.Unreadable(admin::kRasConnNameValue))
        return;
    // The page switches connecting off when any of its values cannot be read, but the gateway
    // reads "RASActive" as stored: another unreadable value (reported with the store's) hides no
    // phone book problem.
    std::uint32_t active = dialing.connectUsingRas;
    if (!report.unreadable.empty()) {
        store::SilentConfigKey ras(platform::KEY_READ, store::kRasSuffix);
        active = ras ? store::ReadConfigDword(ras.Get(), admin::kRasActiveValue) : 0;
    }
    // Only 1 switches connecting on. A missing key, taken as 0 above, ends here, and so does a
    // value that cannot be read.
    if (active != 1)
        return;
    if (dialing.connectionName.empty()) {
        Error(key, admin::kRasConnNameValue, "no connection is named while \"RASActive\" is 1",
              "choose a connection on the Internet Connection page");
        return;
    }
    admin::DialUpLibrary library;
    // The library has to load before its entries can be listed. Its absence is a warning, as it
    // leaves the settings unverified and does not prove them wrong.
    admin::DialUpAvailability availability = library.Load();
    if (availability != admin::DialUpAvailability::Installed) {
        Warning(key, admin::kRasActiveValue,
                "\"RASActive\" is 1, but " + admin::DialUpUnavailableText(availability) +
                    " so the phone book cannot be read",
                "install the dial-up library, or switch connecting off on the Internet Connection page");
        return;
    }
    std::vector<std::string> entries;
    if (!library.ListEntries(&entries)) {
        Warning(key, admin::kRasConnNameValue, "the phone book cannot be listed",
                "check the dial-up library's phone book");
        return;
    }
    // The page says the connection no longer exists, and switches connecting off.
    if (admin::ChooseConnection({true, true}, entries, dialing.connectionName, true).switchOff)
        Error(key, admin::kRasConnNameValue, Quoted(dialing.connectionName) + " is no entry of the phone book",
              "choose an existing connection on the Internet Connection page");
}

void Checker::CheckGateway() {
    const std::string key(kGatewayKey);
    const std::string program(platform::kGatewayProgram);
    // The program file is looked for only where IsWindows95 holds. The text depends on the
    // override: if one is set, it is what failed to resolve, and the message names it.
    if (service::IsWindows95() && platform::ResolveProgram(platform::kGatewayProgram).empty()) {
        std::string configured = platform::GatewayProgramOverride();
        Error(key, program,
              configured.empty() ? "the gateway program cannot be found beside norvo or on PATH"
                                 : "$NORVO_GATEWAY names " + configured + ", which is no program that can be run",
              "install the gateway, or set NORVO_GATEWAY to its path");
    }
    // Changed settings matter only to a gateway that is running, and without a store path there is
    // no change time to compare.
    if (!m_gatewayRunning || m_options.storePath.empty())
        return;
    std::optional<std::time_t> started = GatewayStartTime();
    std::optional<std::time_t> changed = StoreChangeTime(m_options.storePath);
    // Both times must be known. The comparison is strict, so a change in the same second as the
    // start gives no warning.
    if (started && changed && *changed > *started) {
        // The format takes 19 characters for a year of four digits, plus the terminating zero.
        char when[32] = {};
        std::tm local{};
        localtime_r(&*started, &local);
        std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        Warning(key, "running",
                std::string("the settings changed after the gateway started (") + when +
                    "); it reads them only when it starts",
                "restart it: norvo service restart");
    }
}

// The order below carries meaning: the presenter is replaced before anything loads, the gateway's
// state is known before ports are probed, and the server lookups wait until all servers are
// queued.
std::vector<Problem> Checker::Run() {
    // Declared before the scope that installs it, so it is destroyed after that scope has ended
    // and is never in use once gone.
    QuietPresenter quiet;
    platform::ScopedPresenter scoped(quiet);

    {
        store::SilentConfigKey root(platform::KEY_READ, store::kRootSuffix);
        if (!root) {
            Error(std::string(kRootKey), "",
                  "the store holds no configuration (HKLM\\" + store::ConfigKeyPath(store::kRootSuffix) + " is missing)",
                  "open the sheet once (norvo control) to install it");
            // Without the root key every other check would only repeat that something is missing,
            // so this error stands alone.
            return std::move(m_problems);
        }
    }
    m_gatewayRunning = service::QueryGatewayState() == service::GatewayRunning;

    // The pages' own loads, in the sheet's order, each reporting instead of showing.
    admin::LoadReport generalReport, statisticsReport, dialingReport, loggingReport, cacheReport;
    // The settings objects load in their constructors, so the reports are filled as soon as these
    // lines have run.
    admin::GeneralSettings general(&generalReport);
    admin::StatisticsSettings statistics(&statisticsReport);
    admin::DialingSettings dialing(&dialingReport);
    store::GroupLoadNote groupsNote;
    admin::GroupsSettings groups(&groupsNote);
    admin::LoggingSettings logging(&loggingReport);
    admin::CacheSettings cache(&cacheReport);
    store::ResourceLoadNote resourcesNote, defaultGroupNote;
    admin::ResourcesSettings resources(&resourcesNote);
    store::ResourceList defaultGroup;
    // The default group's copy of the services has a note of its own, so that its faults are not
    // mixed with those of the main list.
    defaultGroup.LoadResources(admin::kDefaultGroupValue, &defaultGroupNote);

    // Store: the keys first-run setup creates, and every value the pages read.
    for (std::string_view suffix : {store::kResourcesSuffix, store::kSecuritySuffix}) {
        store::SilentConfigKey key(platform::KEY_READ, suffix);
        if (!key)
            Error(KeyName(suffix), "", "the key is missing",
                  "open the sheet (norvo control) and apply the Resources and Allowed Connections pages");
    }
    CheckPageValues("General", store::kRootSuffix, generalReport);
    CheckPageValues("Statistics", store::kStatisticsSuffix, statisticsReport);
    CheckPageValues("Internet Connection", store::kRasSuffix, dialingReport);
    CheckPageValues("Logging", store::kLogsSuffix, loggingReport);
    CheckPageValues("Web Cache", store::kCacheSuffix, cacheReport);

    // Resources: "Resources", and the default group's copy when it differs.
    const auto& records = resources.list.Records();
    CheckResourceValue(store::kResourcesValue, resourcesNote, records, true);
    // Compared only if both were read. Otherwise the missing one gets its own error, and a
    // difference would say nothing new.
    if (defaultGroupNote.valueRead && resourcesNote.valueRead && defaultGroup.Records() != records)
        Warning(KeyName(store::kResourcesSuffix), std::string(admin::kDefaultGroupValue),
                "differs from \"Resources\", which the Resources page keeps equal to it",
                "apply the Resources page to write both again");
    // An equal copy would repeat every problem of the main list, so it is checked only if it
    // differs or could not be read. In the latter case the records may be equal by both being
    // empty, and the call is needed to report the failed read.
    if (defaultGroup.Records() != records || !defaultGroupNote.valueRead)
        CheckResourceValue(admin::kDefaultGroupValue, defaultGroupNote, defaultGroup.Records(), false);

    CheckGroups(groups, groupsNote, records.size());
    CheckWebCache(cache, cacheReport);
    // Must stay below CheckResourceValue and CheckWebCache, which fill the queue it works through.
    CheckServerLoops();
    CheckLogging(logging, loggingReport);
    CheckDialing(dialing, dialingReport);
    CheckGateway();

    // These texts are in the store's encoding, unlike the messages built here, so they are
    // converted. They come last and go under the root key, because a text does not tell which
    // value caused it.
    for (const std::string& text : quiet.shown)
        Warning(std::string(kRootKey), "", "reading the store showed: " + Utf8FromWindows1252(text),
                "check the store with norvo reg query");
    return std::move(m_problems);
}

std::string_view SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

} // namespace

// The checker lives only for this call, and its reference to the options with it. The problems are
// moved out before it is destroyed.
std::vector<Problem> CheckConfiguration(const CheckOptions& options) {
    return Checker(options).Run();
}

// Warnings alone do not count, and an empty list gives false.
bool HasError(const std::vector<Problem>& problems) {
    return std::any_of(problems.begin(), problems.end(),
                       [](const Problem& p) { return p.severity == Severity::Error; });
}

// Builds one line without a line end, for example "warning: Gateway running: the settings changed
// ...; restart it: norvo service restart". An empty value or hint is left out together with its
// separator.
std::string ProblemLine(const Problem& problem) {
    std::string line(SeverityName(problem.severity));
    // The key and value are stored text and the message and hint are UTF-8, hence the two ways to
    // the terminal.
    line += ": " + platform::StoredTextForTerminal(problem.key);
    if (!problem.value.empty())
        line += " " + platform::StoredTextForTerminal(problem.value);
    line += ": " + platform::TerminalText(platform::TerminalFromUtf8(problem.message));
    if (!problem.hint.empty())
        line += "; " + platform::TerminalText(platform::TerminalFromUtf8(problem.hint));
    return line;
}

std::string ProblemsJson(const std::vector<Problem>& problems) {
    // Handled apart, so that no problems give "[]" on one line and not an array broken over two.
    if (problems.empty())
        return "[]\n";
    std::string out = "[\n";
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& p = problems[i];
        // Only the key and value are converted, as the message and hint are UTF-8 already. The
        // comma depends on the index, because JSON allows none after the last element.
        out += "  {\"severity\": " + JsonString(SeverityName(p.severity)) +
               ", \"key\": " + JsonString(Utf8FromWindows1252(p.key)) +
               ", \"value\": " + JsonString(Utf8FromWindows1252(p.value)) + ", \"message\": " + JsonString(p.message) +
               ", \"hint\": " + JsonString(p.hint) + "}" + (i + 1 < problems.size() ? ",\n" : "\n");
    }
    return out + "]\n";
}

} // namespace check
