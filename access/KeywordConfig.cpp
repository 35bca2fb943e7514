#include "access/KeywordConfig.h"

#include "access/HelperStore.h"
#include "access/RecordConfig.h"
#include "access/ScriptVariables.h"
#include "platform/SystemLibrary.h"
#include "platform/ras/RasApi.h"

#include <cstring>
#include <vector>

namespace hlp {

using namespace platform;

namespace {

// The longest value the set direction accepts for each kind of keyword.
constexpr std::size_t kFlagLimit = 7;
constexpr std::size_t kOnlineLimit = 15;
constexpr std::size_t kSmallNumberLimit = 7;
constexpr std::size_t kProxyPortLimit = 15;
constexpr std::size_t kTextLimit = 255;
constexpr std::size_t kRasTimeoutLimit = 31;
constexpr std::size_t kConnectionLimit = 31;

constexpr std::uint16_t kProxyPortWithoutProxy = 8080;
constexpr std::uint16_t kDnsPort = 53;
constexpr std::uint16_t kMsnPort = 569;
constexpr std::uint16_t kAolPort = 5190;
constexpr std::uint16_t kCompuservePort = 4144;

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

std::uint16_t ReadPort(const InstallerVariableBlock* block, const char* keyword) {
    return static_cast<std::uint16_t>(NumberValue(ReadVariable(block, keyword, kTextLimit)));
}

void ReadHost(const InstallerVariableBlock* block, const char* keyword, char (&field)[kRecordHostField]) {
    SetHostField(field, ReadVariable(block, keyword, kTextLimit));
}

} // namespace

std::string PhonebookEntryList() {
    SystemLibrary library;
    if (!library.Load(ras::kLibraryName, reinterpret_cast<const void*>(&PhonebookEntryList)))
        return {};
    auto enumEntries = library.Find<ras::RasEnumEntriesFn>(ras::kRasEnumEntries);
    bool complete = library.Find<ras::RasDialFn>(ras::kRasDial) && library.Find<ras::RasHangUpFn>(ras::kRasHangUp) &&
                    library.Find<ras::RasGetConnectStatusFn>(ras::kRasGetConnectStatus) &&
                    library.Find<ras::RasGetErrorStringFn>(ras::kRasGetErrorString) &&
                    library.Find<ras::RasEnumConnectionsFn>(ras::kRasEnumConnections) && enumEntries;
    if (!complete)
        return {};
    std::vector<ras::RASENTRYNAMEA> entries(kPhonebookEntryRoom);
    for (auto& e : entries)
        e.dwSize = sizeof(ras::RASENTRYNAMEA);
    auto bytes = static_cast<ras::DWORD>(entries.size() * sizeof(ras::RASENTRYNAMEA));
    ras::DWORD count = 0;
    if (enumEntries(nullptr, nullptr, entries.data(), &bytes, &count) != ras::kSuccess)
        return {};
    std::string list;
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

    WriteVariable(block, "ENABLECACHE", r.daysCached > 0 ? "A" : "B");
    WriteNumber(block, "DAYSCACHED", r.daysCached);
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
    WriteVariable(block, "OURRASCONN", d.rasConnName);
    WriteVariable(block, "RASCONN", d.phonebookEntries);
    WriteVariable(block, "RASUSER", d.rasUserName);
    WriteVariable(block, "RASPASS", d.rasPassword);
    WriteNumber(block, "RASTIMEOUT", d.rasTimeout);
    WriteNumber(block, "RASACTIVE", d.rasActive);
    return 0;
}

int WiseSetConfig(InstallerVariableBlock* block) {
    GatewayConfigRecord r{};
    std::string proxy = ReadVariable(block, "PROXYPROXY", kFlagLimit);
    std::string cache = ReadVariable(block, "ENABLECACHE", kFlagLimit);
    r.daysCached = HasFlag(cache, 'A') ? NumberValue(ReadVariable(block, "DAYSCACHED", kSmallNumberLimit)) : 0;
    if (HasFlag(proxy, 'A')) {
        r.masterProxyInUse = 1;
        ReadHost(block, "PROXYHHOST", r.masterProxyHost);
        r.masterProxyPort = static_cast<std::uint16_t>(NumberValue(ReadVariable(block, "PROXYHPORT", kProxyPortLimit)));
    } else {
        r.masterProxyInUse = 0;
        r.masterProxyHost[0] = '\0';
        r.masterProxyPort = kProxyPortWithoutProxy;
    }

    r.wwwPort = ReadPort(block, "WEBPORT");
    r.ftpPort = ReadPort(block, "FTPPORT");
    r.socksPort = ReadPort(block, "SOCKSPORT");
    r.telnetPort = ReadPort(block, "TELNETPORT");
    r.realAudioPort = ReadPort(block, "RAPORT");
    r.vdoLivePort = ReadPort(block, "VDOPORT");
    r.nntpPort = ReadPort(block, "NNTPPORT");
    ReadHost(block, "NNTPHOST", r.nntpServer);
    r.ircPort = ReadPort(block, "IRCPORT");
    ReadHost(block, "IRCHOST", r.ircServer);
    r.pop3Port = ReadPort(block, "POP3PORT");
    ReadHost(block, "POP3HOST", r.pop3Server);
    r.smtpPort = ReadPort(block, "SMTPPORT");
    ReadHost(block, "SMTPHOST", r.smtpServer);
    ReadHost(block, "DNSHOST", r.dnsServer);
    std::string dns = ReadVariable(block, "ENABLEDNS", kFlagLimit);
    std::string online = ReadVariable(block, "ONLINE", kOnlineLimit);
    r.dnsPort = HasFlag(dns, 'A') ? kDnsPort : 0;
    r.msnPort = HasFlag(online, 'A') ? kMsnPort : 0;
    r.aolPort = HasFlag(online, 'B') ? kAolPort : 0;
    r.compuservePort = HasFlag(online, 'C') ? kCompuservePort : 0;

    SetConfig(&r, store::kResourcesValue.data());
    SetConfig(&r, kDefaultGroupValue.data());

    DialupSettings d;
    d.rasConnName = ReadVariable(block, "OURRASCONN", kTextLimit);
    d.rasUserName = ReadVariable(block, "RASUSER", kTextLimit);
    d.rasPassword = ReadVariable(block, "RASPASS", kTextLimit);
    d.rasTimeout = NumberValue(ReadVariable(block, "RASTIMEOUT", kRasTimeoutLimit));
    d.rasActive = HasFlag(ReadVariable(block, "CONECTION", kConnectionLimit), 'B') ? 1 : 0;
    d.pop3CheckTime = NumberValue(ReadVariable(block, "FETCHOPEN", kSmallNumberLimit));
    d.pop3DialTime = NumberValue(ReadVariable(block, "FETCHDIAL", kSmallNumberLimit));
    d.rasKeepAlive = 0;
    d.rasUseDefault = 0;

    if (store::SilentConfigKey pop3(KEY_SET_VALUE, store::kPop3Suffix); pop3) {
        store::WriteConfigDword(pop3.Get(), "POP3CheckTime", static_cast<std::uint32_t>(d.pop3CheckTime));
        store::WriteConfigDword(pop3.Get(), "POP3DialTime", static_cast<std::uint32_t>(d.pop3DialTime));
    }
    store::SilentConfigKey ras(KEY_SET_VALUE, store::kRasSuffix);
    if (!ras)
        return 0;
    store::WriteConfigString(ras.Get(), "RASUserName", d.rasUserName);
    store::WriteConfigDword(ras.Get(), "RASActive", static_cast<std::uint32_t>(d.rasActive));
    store::WriteConfigDword(ras.Get(), "RASKeepAlive", static_cast<std::uint32_t>(d.rasKeepAlive));
    store::WriteConfigString(ras.Get(), "RASConnName", d.rasConnName);
    store::WriteConfigDword(ras.Get(), "RASUseDefault", static_cast<std::uint32_t>(d.rasUseDefault));
    store::WriteConfigDword(ras.Get(), "RASTimeout", static_cast<std::uint32_t>(d.rasTimeout));
    store::WriteConfigString(ras.Get(), "RASPassword", d.rasPassword);
    return 0;
}

} // namespace hlp
