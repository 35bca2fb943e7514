/*
 * Moves a whole gateway configuration between a fixed record and the registry. Reading spreads the
 * stored service list over the record's port and host fields, then adds the cache numbers; writing
 * rebuilds the list from those fields, with fixed target ports and timeouts. A record has no room
 * for some service kinds, so a write first reads the stored list and carries those services over.
 * TakeService, RecordServices and RecordCarriesKind must therefore agree on which kinds have a
 * field. The checks on a script's record run before the first write, and the service list is
 * written last.
 */
#include "access/RecordConfig.h"

#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/Text.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"
#include "store/ProtocolKind.h"

#include <cstring>

namespace hlp {

using namespace platform;
using store::ResourceRecord;

namespace {

constexpr std::string_view kDaysCached = "DaysCached";
constexpr std::string_view kMasterProxy = "MasterProxy";
constexpr std::string_view kMasterProxyPort = "MasterProxyPort";

constexpr std::string_view kRefusedDays =
    "SetConfig: days cached %1 is not a number from 0 to 32672, nor -1 (no value). Nothing was changed.";
constexpr std::string_view kRefusedProxyPort =
    "SetConfig: master proxy port %1 is not a number from 1 to 32000. Nothing was changed.";

/// Whether the Web Cache page can show the record's "\Cache" numbers; a message when it cannot.
bool CacheFieldsAccepted(const GatewayConfigRecord& r) {
    // The limits include 32672 itself, and -1 passes as "no value".
    if (r.daysCached < -1 || r.daysCached > 32672) {
        ShowHelperMessage(FormatMessageText(kRefusedDays, {std::to_string(r.daysCached)}));
        return false;
    }
    // A port of 32000 passes and 32001 is refused. 65535 is let through because it is how
    // GetConfig reports a port that is not stored.
    if (r.masterProxyPort > 32000 && r.masterProxyPort != 65535) {
        ShowHelperMessage(FormatMessageText(kRefusedProxyPort, {std::to_string(r.masterProxyPort)}));
        return false;
    }
    return true;
}

std::vector<ResourceRecord> ReadStoredServices(std::string_view valueName) {
    std::vector<ResourceRecord> list;
    // A key that does not open, or a value that cannot be read, gives an empty list rather than an
    // error, so both callers go on as if no service were stored.
    store::SilentConfigKey key(KEY_READ, store::kResourcesSuffix);
    if (!key)
        return list;
    std::vector<std::uint8_t> bytes;
    if (store::ReadConfigBinary(key.Get(), valueName, &bytes))
        store::DecodeResourceRecords(bytes, &list);
    return list;
}

// Takes over the port and, for five of the kinds, the host text; the record has no place for a
// service's target port or timeout. If the list holds two services of one kind, the later one
// overwrites the earlier.
void TakeService(GatewayConfigRecord* r, const ResourceRecord& service) {
    auto port = static_cast<std::uint16_t>(service.fromPort);
    switch (service.kind) {
    case store::KindWwwProxy:
        r->wwwPort = port;
        break;
    case store::KindFtpProxy:
        r->ftpPort = port;
        break;
    case store::KindSmtp:
        r->smtpPort = port;
        SetHostField(r->smtpServer, service.hostText);
        break;
    case store::KindPop3:
        r->pop3Port = port;
        SetHostField(r->pop3Server, service.hostText);
        break;
    case store::KindTelnet:
        r->telnetPort = port;
        break;
    case store::KindNntp:
        r->nntpPort = port;
        SetHostField(r->nntpServer, service.hostText);
        break;
    case store::KindIrc:
        r->ircPort = port;
        SetHostField(r->ircServer, service.hostText);
        break;
    case store::KindDns:
        r->dnsPort = port;
        SetHostField(r->dnsServer, service.hostText);
        break;
    case store::KindSocks:
        r->socksPort = port;
        break;
    case store::KindRealAudio:
        r->realAudioPort = port;
        break;
    case store::KindVdoLive:
        r->vdoLivePort = port;
        break;
    case store::KindAol:
        r->aolPort = port;
        break;
    case store::KindCompuserve:
        r->compuservePort = port;
        break;
    case store::KindMsn:
        r->msnPort = port;
        break;
    // Kinds without a field are passed over here; StoreConfigRecord keeps them when the list is
    // written back.
    default:
        break;
    }
}

} // namespace

// The field must be longer than kMaxHostTextLength by at least one, because the NUL goes right
// after the longest text that is copied. Bytes behind the NUL keep their old content.
void SetHostField(char (&field)[kRecordHostField], std::string_view text) {
    std::size_t n = std::min(text.size(), store::kMaxHostTextLength);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The search for the NUL stops at the field's end, so a field that a caller filled completely is
// still read within its bounds.
std::string_view HostField(const char (&field)[kRecordHostField]) {
    return {field, strnlen(field, kRecordHostField)};
}

// StoreConfigRecord drops stored services of a kind for which this is true, relying on
// RecordServices to supply them. A new kind without a field must be listed here, or a write would
// delete it. Numbers outside the known kinds give false and are kept.
bool RecordCarriesKind(std::int32_t kind) {
    switch (kind) {
    case store::KindTcpBridge:
    case store::KindUdpBridge:
    case store::KindSimpleUdpBridge:
    case store::KindCuSeeMe:
        return false;
    default:
        return kind >= 0 && kind < store::kProtocolKindCount;
    }
}

std::vector<ResourceRecord> RecordServices(const GatewayConfigRecord& r) {
    const std::string any(resources::kAnyAllowed);
    auto host = [](const char(&field)[kRecordHostField]) {
        std::string_view text = HostField(field);
        return std::string(text.substr(0, std::min(text.size(), store::kMaxHostTextLength)));
    };
    // Each row is kind, the record's port, target port, timeout and host text. With wwwPort 8080
    // and the other ports 0, the result is one service from 8080 to 80 with a timeout of 300. The
    // row order is the order of the stored list.
    const struct {
        std::int32_t kind;
        std::uint16_t port;
        std::int32_t toPort;
        std::int32_t timeout;
        std::string hostText;
    } order[] = {
        {store::KindWwwProxy, r.wwwPort, 80, 300, any},
        {store::KindFtpProxy, r.ftpPort, 21, 360, any},
        {store::KindSocks, r.socksPort, 1080, 120, any},
        {store::KindRealAudio, r.realAudioPort, 1090, 120, any},
        {store::KindVdoLive, r.vdoLivePort, 7000, 120, any},
        {store::KindAol, r.aolPort, 5190, 900, any},
        {store::KindMsn, r.msnPort, 569, 900, any},
        {store::KindCompuserve, r.compuservePort, 4144, 900, any},
        {store::KindTelnet, r.telnetPort, 23, 600, any},
        {store::KindNntp, r.nntpPort, 119, 900, host(r.nntpServer)},
        {store::KindIrc, r.ircPort, 6667, 300, host(r.ircServer)},
        {store::KindPop3, r.pop3Port, 110, 120, host(r.pop3Server)},
        {store::KindSmtp, r.smtpPort, 25, 120, host(r.smtpServer)},
        {store::KindDns, r.dnsPort, 53, 8, host(r.dnsServer)},
    };
    std::vector<ResourceRecord> services;
    for (const auto& o : order) {
        // A port of 0 means the service is off, and its host text is then not stored either.
        if (o.port != 0)
            services.push_back({o.kind, o.port, o.toPort, o.timeout, 0, o.hostText});
    }
    return services;
}

int GetConfig(GatewayConfigRecord* record, const char*) {
    if (!record)
        return 1;
    for (const auto& service : ReadStoredServices(store::kResourcesValue))
        TakeService(record, service);

    store::SilentConfigKey cache(KEY_READ, store::kCacheSuffix);
    if (!cache)
        return 1;
    HelperReadConfigString(cache.Get(), kMasterProxy, record->masterProxyHost, kTextBufferSize);
    // A missing number reads as all ones: it narrows to 65535 here and becomes -1 for the days
    // below. CacheFieldsAccepted lets both through, so a record just read can be set again.
    record->masterProxyPort = static_cast<std::uint16_t>(store::ReadConfigDword(cache.Get(), kMasterProxyPort));
    record->daysCached = static_cast<std::int32_t>(store::ReadConfigDword(cache.Get(), kDaysCached));
    // Derived from the host alone; StoreConfigRecord does not write this flag.
    record->masterProxyInUse = record->masterProxyHost[0] != '\0' ? 1 : 0;
    return 1;
}

int StoreConfigRecord(const GatewayConfigRecord& record, std::string_view valueName, ExportWrites& writes) {
    std::vector<ResourceRecord> services = RecordServices(record);

    // Bridges and CU-SeeMe services have no field in the record; a script's read-modify-write
    // must not delete them, so the stored ones follow the record's services, as many as fit.
    std::size_t size = store::EncodedResourceSize(services);
    // The old list has to be read before the write at the end replaces the value of the same name.
    for (auto& kept : ReadStoredServices(valueName)) {
        if (RecordCarriesKind(kept.kind))
            continue;
        // The size counts the header, the text and one byte more: a 9-character host text adds
        // kResourceHeaderBytes + 10.
        std::size_t extra = store::kResourceHeaderBytes + kept.hostText.size() + 1;
        // The first service that does not fit ends the loop, so a smaller one after it is not kept
        // either, and the kept ones stay in their stored order.
        if (services.size() >= store::kMaxResources || size + extra > store::kMaxValueBytes)
            break;
        size += extra;
        services.push_back(std::move(kept));
    }

    // A cache key that does not open is skipped and the list is still written; a write that fails
    // inside it ends the call.
    if (store::SilentConfigKey cache(KEY_WRITE, store::kCacheSuffix); cache) {
        std::string_view host = HostField(record.masterProxyHost);
        host = host.substr(0, std::min(host.size(), store::kMaxHostTextLength));
        // The chain stops at the first failed write, and the return then leaves the stored service
        // list untouched.
        if (!writes.Dword(cache.Get(), kDaysCached, static_cast<std::uint32_t>(record.daysCached)) ||
            !writes.Dword(cache.Get(), kMasterProxyPort, record.masterProxyPort) ||
            !writes.String(cache.Get(), kMasterProxy, host))
            return 0;
    }

    store::SilentConfigKey resources(KEY_WRITE, store::kResourcesSuffix);
    if (!resources)
        return 0;
    bool written = writes.Binary(resources.Get(), valueName, store::EncodeResourceRecords(services));
    // Closed by hand because the result of the close counts towards success. It runs after a
    // failed write as well.
    bool closed = resources.Close();
    return written && closed ? 1 : 0;
}

int SetConfig(const GatewayConfigRecord* record, const char* valueName) {
    // A null argument is refused silently, before RunWritingExport is entered.
    if (!record || !valueName)
        return 0;
    return RunWritingExport("SetConfig", 0, [&](ExportWrites& writes) {
        // Both checks come before StoreConfigRecord, which is what makes "Nothing was changed"
        // true in their messages.
        if (!CacheFieldsAccepted(*record))
            return 0;
        // A name a registry file cannot carry would make every export of the tree fail.
        if (!RegFileCarriesName(valueName)) {
            ShowHelperMessage("SetConfig: " +
                              UnexportableValueName(store::ConfigKeyPath(store::kResourcesSuffix), valueName) +
                              ". Nothing was changed.");
            return 0;
        }
        return StoreConfigRecord(*record, valueName, writes);
    });
}

} // namespace hlp
