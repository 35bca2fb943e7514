/*
 * Moves the gateway's main settings between the installer script's variables and the configuration
 * store. In the get direction, GetConfig fills a record for the default group and
 * LoadDialupSettings fills the dial-up and mail-fetch values, and both are then written out
 * variable by variable. In the set direction, the small Read helpers check each variable and fill
 * the same two structures, stopping at the first refusal. Only then are the record and the values
 * under the two subkeys written. The two directions use partly different keywords, so the
 * variables of a get are not a complete input for a set.
 */
#include "access/KeywordConfig.h"

#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "access/RecordConfig.h"
#include "access/ScriptVariables.h"
#include "platform/SystemLibrary.h"
#include "platform/Text.h"
#include "platform/ras/RasApi.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace hlp {

using namespace platform;

namespace {

// The longest value the set direction accepts for each kind of keyword.
constexpr std::size_t kFlagLimit = 7;
constexpr std::size_t kOnlineLimit = 15;
constexpr std::size_t kTextLimit = 255;
// Bounds the CONECTION text, in which only the flag B is looked for.
constexpr std::size_t kConnectionLimit = 31;

/// The numbers the pages accept for a setting. `noValue`: -1 is accepted too, because WiseGetConfig
/// prints it for a value the store lacks, so that a script can hand back what it was given.
struct NumberRange {
    // Both ends are inclusive, and both are quoted in the refusal message.
    std::int32_t low;
    std::int32_t high;
    bool noValue;
};
constexpr NumberRange kServicePort{0, 65535, false}; // 0: no such service
// Checked only when PROXYPROXY holds the flag A. Unlike a service port it cannot be 0, as there is
// no "no such service" case here.
constexpr NumberRange kMasterProxyPort{1, 32000, false};
constexpr NumberRange kDays{0, 32672, true};
// The upper end is the type's own maximum, so among numbers that fit the type this range turns
// away only those below -1.
constexpr NumberRange kSeconds{0, std::numeric_limits<std::int32_t>::max(), true};

// Goes into the record when PROXYPROXY lacks the flag A; PROXYHPORT is not read in that case.
constexpr std::uint16_t kProxyPortWithoutProxy = 8080;
// The set direction does not read these four ports from the script: each is either this fixed
// number or 0, depending on a flag in ENABLEDNS or ONLINE.
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint16_t kMsnPort = 569;
constexpr std::uint16_t kAolPort = 5190;
constexpr std::uint16_t kCompuservePort = 4144;

// The two subkeys are independent: a missing one leaves its fields at their defaults (0 or empty)
// and does not keep the other from being read. The casts to a signed type turn a stored 0xFFFFFFFF
// into -1, the form in which the script sees a missing value.
void LoadDialupSettings(DialupSettings* d) {
    d->phonebookEntries = PhonebookEntryList();
    if (store::SilentConfigKey pop3(KEY_READ, store::kPop3Suffix); pop3) {
        d->pop3CheckTime = static_cast<std::int32_t>(store::ReadConfigDword(pop3.Get(), "POP3CheckTime"));
        d->pop3DialTime = static_cast<std::int32_t>(store::ReadConfigDword(pop3.Get(), "POP3DialTime"));
    }
    store::SilentConfigKey ras(KEY_READ, store::kRasSuffix);
    if (!ras)
        return;
    d->rasKeepAlive = static_cast<std::int32_t>(store::ReadConfigDword(ras.Get(), "RASKeepAlive"));
    d->rasActive = static_cast<std::int32_t>(store::ReadConfigDword(ras.Get(), "RASActive"));
    d->rasTimeout = static_cast<std::int32_t>(store::ReadConfigDword(ras.Get(), "RASTimeout"));
    d->rasUseDefault = static_cast<std::int32_t>(store::ReadConfigDword(ras.Get(), "RASUseDefault"));
    HelperReadConfigString(ras.Get(), "RASConnName", &d->rasConnName);
    HelperReadConfigString(ras.Get(), "RASUserName", &d->rasUserName);
    HelperReadConfigString(ras.Get(), "RASPassword", &d->rasPassword);
}

/// The number of a keyword, read from the start of its value. Every number is read into the widest
/// buffer of the keyword table, so that digits beyond a narrower one are not cut off, which would
/// store another number. A value that overflows or lies outside `range` is refused with a message:
/// nullopt.
std::optional<std::int32_t> ReadNumber(const InstallerVariableBlock* block, const char* keyword, NumberRange range) {
    std::string text = ReadVariable(block, keyword, kTextLimit);
    std::optional<std::int32_t> value = NumberValue(text);
    // With kDays, 0, 32672 and -1 pass, while 32673 and -2 are refused. With kServicePort, -1 is
    // refused too, because its noValue is false. A text that gave no number takes the same refusal
    // path.
    if (value && ((*value >= range.low && *value <= range.high) || (range.noValue && *value == -1)))
        return value;
    RefuseInput(platform::FormatMessageText(
        range.noValue ? kRefusedNumberOrNone : kRefusedNumber,
        {keyword, QuotedValue(text), std::to_string(range.low), std::to_string(range.high)}));
    return std::nullopt;
}

// The cast loses nothing, because kServicePort ends at 65535, the largest 16-bit number. After a
// refusal `*port` is unchanged and the message has been shown, so the caller only has to stop.
bool ReadPort(const InstallerVariableBlock* block, const char* keyword, std::uint16_t* port) {
    std::optional<std::int32_t> value = ReadNumber(block, keyword, kServicePort);
    if (value)
        *port = static_cast<std::uint16_t>(*value);
    return value.has_value();
}

// Leaves `*field` as it was on a refusal, which ReadNumber has already reported.
bool ReadNumberInto(const InstallerVariableBlock* block, const char* keyword, NumberRange range, std::int32_t* field) {
    std::optional<std::int32_t> value = ReadNumber(block, keyword, range);
    if (value)
        *field = *value;
    return value.has_value();
}

/// A text keyword: at most 255 characters, none of them a control character (a line feed, a tab or
/// an escape byte has no place in a name, a password or a host name). Refused with a message
/// naming the keyword: false.
bool ReadText(const InstallerVariableBlock* block, const char* keyword, std::string* text) {
    std::optional<std::string> value = ReadWholeVariable(block, keyword, kTextLimit);
    if (!value)
        return false;
    // Checked before the assignment below, so a refused value never reaches `*text`.
    if (HoldsControlCharacter(*value)) {
        RefuseInput(platform::FormatMessageText(kRefusedControl, {keyword, QuotedValue(*value)}));
        return false;
    }
    *text = std::move(*value);
    return true;
}

// Taking the field as an array reference keeps its size in the type: a host field of another
// length does not compile here.
bool ReadHost(const InstallerVariableBlock* block, const char* keyword, char (&field)[kRecordHostField]) {
    std::string host;
    if (!ReadText(block, keyword, &host))
        return false;
    SetHostField(field, host);
    return true;
}

} // namespace

std::string PhonebookEntryList() {
    SystemLibrary library;
    if (!library.Load(ras::kLibraryName, reinterpret_cast<const void*>(&PhonebookEntryList)))
        return {};
    auto enumEntries = library.Find<ras::RasEnumEntriesFn>(ras::kRasEnumEntries);
    // Only the entry listing is called. The other five functions are looked up so that a library
    // lacking one of them counts as unusable and gives an empty list.
    bool complete = library.Find<ras::RasDialFn>(ras::kRasDial) && library.Find<ras::RasHangUpFn>(ras::kRasHangUp) &&
                    library.Find<ras::RasGetConnectStatusFn>(ras::kRasGetConnectStatus) &&
                    library.Find<ras::RasGetErrorStringFn>(ras::kRasGetErrorString) &&
                    library.Find<ras::RasEnumConnectionsFn>(ras::kRasEnumConnections) && enumEntries;
    if (!complete)
        return {};
    // RAS recognises the structure version by dwSize, so the size has to be filled in before the
    // call.
    std::vector<ras::RASENTRYNAMEA> entries(kPhonebookEntryRoom);
    for (auto& e : entries)
        e.dwSize = sizeof(ras::RASENTRYNAMEA);
    // In: the size of the whole buffer; RAS may change it. The loop below therefore relies on
    // `count` and the vector's own size, not on this value.
    auto bytes = static_cast<ras::DWORD>(entries.size() * sizeof(ras::RASENTRYNAMEA));
    ras::DWORD count = 0;
    // Any status but success gives an empty list, a buffer too small for all entries included.
    if (enumEntries(nullptr, nullptr, entries.data(), &bytes, &count) != ras::kSuccess)
        return {};
    std::string list;
    // `count` comes from the library, so the second test keeps the walk inside the vector. Each
    // name is likewise read no further than its field. The line end counts towards the limit: with
    // 4090 characters collected, a name of 4 would make 4096, over 4095, and the listing ends
    // there without trying shorter names after it.
    for (std::size_t i = 0; i < count && i < entries.size(); ++i) {
        const char* name = entries[i].szEntryName;
        std::string line(name, strnlen(name, sizeof entries[i].szEntryName));
        line += "\r\n";
        if (list.size() + line.size() > kMaxPhonebookList)
            break;
        list += line;
    }
    return list;
}

int WiseGetConfig(InstallerVariableBlock* block) {
    GatewayConfigRecord r{};
    GetConfig(&r, kDefaultGroupValue.data());

    // The flag is derived from the number: 0 and -1 both give B. DAYSCACHED is still written as it
    // is, but the set direction reads it only under A.
    WriteVariable(block, "ENABLECACHE", r.daysCached > 0 ? "A" : "B");
    WriteNumber(block, "DAYSCACHED", r.daysCached);
    // The host is blanked when no master proxy is in use, whatever the record holds; the port is
    // written either way.
    WriteVariable(block, "PROXYHHOST", r.masterProxyInUse ? HostField(r.masterProxyHost) : std::string_view());
    WriteNumber(block, "PROXYHPORT", r.masterProxyPort);
    WriteVariable(block, "PROXYPROXY", r.masterProxyInUse ? "A" : "B");

    WriteNumber(block, "WEBPORT", r.wwwPort);
    WriteNumber(block, "FTPPORT", r.ftpPort);
    WriteNumber(block, "SOCKSPORT", r.socksPort);
    WriteNumber(block, "TELNETPORT", r.telnetPort);
    WriteNumber(block, "RAPORT", r.realAudioPort);
    WriteNumber(block, "VDOPORT", r.vdoLivePort);
    WriteNumber(block, "NNTPPORT", r.nntpPort);
    WriteVariable(block, "NNTPHOST", HostField(r.nntpServer));
    WriteNumber(block, "IRCPORT", r.ircPort);
    WriteVariable(block, "IRCHOST", HostField(r.ircServer));
    WriteNumber(block, "POP3PORT", r.pop3Port);
    WriteVariable(block, "POP3HOST", HostField(r.pop3Server));
    WriteNumber(block, "SMTPPORT", r.smtpPort);
    WriteVariable(block, "SMTPHOST", HostField(r.smtpServer));
    WriteNumber(block, "DNSPORT", r.dnsPort);
    WriteVariable(block, "DNSHOST", HostField(r.dnsServer));
    WriteNumber(block, "AOLPORT", r.aolPort);
    WriteNumber(block, "MSNPORT", r.msnPort);
    WriteNumber(block, "CSPORT", r.compuservePort);

    DialupSettings d;
    LoadDialupSettings(&d);
    WriteNumber(block, "FETCHOPEN", d.pop3CheckTime);
    WriteNumber(block, "FETCHDIAL", d.pop3DialTime);
    // OURRASCONN is the one stored connection name and is read back by the set direction. RASCONN
    // is the list of entries to choose from and is output only.
    WriteVariable(block, "OURRASCONN", d.rasConnName);
    WriteVariable(block, "RASCONN", d.phonebookEntries);
    WriteVariable(block, "RASUSER", d.rasUserName);
    WriteVariable(block, "RASPASS", d.rasPassword);
    WriteNumber(block, "RASTIMEOUT", d.rasTimeout);
    WriteNumber(block, "RASACTIVE", d.rasActive);
    return 0;
}

namespace {

/// WiseSetConfig's work, under RunWritingExport.
int SetConfigFromVariables(const InstallerVariableBlock* block, ExportWrites& writes) {
    // Every variable is read and checked before anything is written: a refused value leaves the
    // whole store as it was.
    GatewayConfigRecord r{};
    std::string proxy = ReadVariable(block, "PROXYPROXY", kFlagLimit);
    std::string cache = ReadVariable(block, "ENABLECACHE", kFlagLimit);
    // Without the flag A the days stay 0, which the get direction shows as ENABLECACHE B.
    // DAYSCACHED is not read then, so a bad number in it refuses nothing.
    r.daysCached = 0;
    if (HasFlag(cache, 'A') && !ReadNumberInto(block, "DAYSCACHED", kDays, &r.daysCached))
        return 1;
    if (HasFlag(proxy, 'A')) {
        r.masterProxyInUse = 1;
        // ReadNumberInto fills a 32-bit field, so the port passes through a local;
        // kMasterProxyPort ends at 32000, which fits the record's 16 bits.
        std::int32_t port = 0;
        if (!ReadHost(block, "PROXYHHOST", r.masterProxyHost) ||
            !ReadNumberInto(block, "PROXYHPORT", kMasterProxyPort, &port))
            return 1;
        r.masterProxyPort = static_cast<std::uint16_t>(port);
    } else {
        r.masterProxyInUse = 0;
        r.masterProxyHost[0] = '\0';
        r.masterProxyPort = kProxyPortWithoutProxy;
    }

    // Pairs each keyword with its field in `r`. The DNS, MSN, AOL and CompuServe ports are missing
    // on purpose of the flags below, which set them.
    const struct {
        const char* keyword;
        std::uint16_t* port;
    } services[] = {
        {"WEBPORT", &r.wwwPort},       {"FTPPORT", &r.ftpPort},      {"SOCKSPORT", &r.socksPort},
        {"TELNETPORT", &r.telnetPort}, {"RAPORT", &r.realAudioPort}, {"VDOPORT", &r.vdoLivePort},
        {"NNTPPORT", &r.nntpPort},     {"IRCPORT", &r.ircPort},      {"POP3PORT", &r.pop3Port},
        {"SMTPPORT", &r.smtpPort},
    };
    for (const auto& service : services) {
        if (!ReadPort(block, service.keyword, service.port))
            return 1;
    }
    if (!ReadHost(block, "NNTPHOST", r.nntpServer) || !ReadHost(block, "IRCHOST", r.ircServer) ||
        !ReadHost(block, "POP3HOST", r.pop3Server) || !ReadHost(block, "SMTPHOST", r.smtpServer) ||
        !ReadHost(block, "DNSHOST", r.dnsServer))
        return 1;
    // For example, an ONLINE text with the flags A and C gives MSN port 569, AOL port 0 and
    // CompuServe port 4144.
    std::string dns = ReadVariable(block, "ENABLEDNS", kFlagLimit);
    std::string online = ReadVariable(block, "ONLINE", kOnlineLimit);
    r.dnsPort = HasFlag(dns, 'A') ? kDnsPort : 0;
    r.msnPort = HasFlag(online, 'A') ? kMsnPort : 0;
    r.aolPort = HasFlag(online, 'B') ? kAolPort : 0;
    r.compuservePort = HasFlag(online, 'C') ? kCompuservePort : 0;

    DialupSettings d;
    if (!ReadText(block, "OURRASCONN", &d.rasConnName) || !ReadText(block, "RASUSER", &d.rasUserName) ||
        !ReadText(block, "RASPASS", &d.rasPassword) || !ReadNumberInto(block, "RASTIMEOUT", kSeconds, &d.rasTimeout))
        return 1;
    // The keyword has a single N in the middle; scripts must set it under exactly this spelling.
    // It is not checked: without the flag B the connection is stored as inactive.
    d.rasActive = HasFlag(ReadVariable(block, "CONECTION", kConnectionLimit), 'B') ? 1 : 0;
    if (!ReadNumberInto(block, "FETCHOPEN", kSeconds, &d.pop3CheckTime) ||
        !ReadNumberInto(block, "FETCHDIAL", kSeconds, &d.pop3DialTime))
        return 1;
    // These two have no keyword, so each successful set puts them back to 0, whatever the store
    // held.
    d.rasKeepAlive = 0;
    d.rasUseDefault = 0;

    // The results of the two lists are not used (a missing "\Resources" skips them); a failed
    // write is kept in `writes` and fails the whole export.
    StoreConfigRecord(r, store::kResourcesValue, writes);
    // The same record under a second value, the one WiseGetConfig asks GetConfig for.
    StoreConfigRecord(r, kDefaultGroupValue, writes);

    // A missing subkey only skips its own values. A -1 accepted above is stored as 0xFFFFFFFF and
    // comes back as -1 from LoadDialupSettings.
    if (store::SilentConfigKey pop3(KEY_SET_VALUE, store::kPop3Suffix); pop3) {
        writes.Dword(pop3.Get(), "POP3CheckTime", static_cast<std::uint32_t>(d.pop3CheckTime));
        writes.Dword(pop3.Get(), "POP3DialTime", static_cast<std::uint32_t>(d.pop3DialTime));
    }
    store::SilentConfigKey ras(KEY_SET_VALUE, store::kRasSuffix);
    // Not a failure: the record and the mail-fetch values have been handled by now, so the result
    // stays 0.
    if (!ras)
        return 0;
    writes.String(ras.Get(), "RASUserName", d.rasUserName);
    writes.Dword(ras.Get(), "RASActive", static_cast<std::uint32_t>(d.rasActive));
    writes.Dword(ras.Get(), "RASKeepAlive", static_cast<std::uint32_t>(d.rasKeepAlive));
    writes.String(ras.Get(), "RASConnName", d.rasConnName);
    writes.Dword(ras.Get(), "RASUseDefault", static_cast<std::uint32_t>(d.rasUseDefault));
    writes.Dword(ras.Get(), "RASTimeout", static_cast<std::uint32_t>(d.rasTimeout));
    writes.String(ras.Get(), "RASPassword", d.rasPassword);
    return 0;
}

} // namespace

int WiseSetConfig(InstallerVariableBlock* block) {
    return RunWritingExport("WiseSetConfig", 1,
                            [block](ExportWrites& writes) { return SetConfigFromVariables(block, writes); });
}

} // namespace hlp
