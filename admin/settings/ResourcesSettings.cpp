#include "admin/settings/ResourcesSettings.h"

namespace admin {

ResourcesSettings::ResourcesSettings() {
    list.LoadResources(kResourcesValue);
}

// Takes no snapshot, so Loaded() stays empty.
ResourcesSettings::ResourcesSettings(store::ResourceLoadNote* note) {
    list.LoadResources(kResourcesValue, note);
}

bool ResourcesSettings::SaveSettings() {
    list.SaveResources(kDefaultGroupValue);
    return list.SaveResources(kResourcesValue);
}

ProtocolDefaults DefaultsForKind(std::int32_t kind) {
    const store::ProtocolKindInfo* info = store::FindProtocolKind(kind);
    if (info == nullptr)
        info = store::FindProtocolKind(store::KindTcpBridge);
    const store::ProtocolKindInfo* bridge = store::FindProtocolKind(store::KindUdpBridge);
    ProtocolDefaults d;
    // The bridge row must exist with all three values set: it is dereferenced for every kind, even
    // one that has its own.
    d.shortName = std::string(info->shortName.value_or(*bridge->shortName));
    int port = info->suggestedPort.value_or(*bridge->suggestedPort);
    d.suggestedPort = std::to_string(port);
    d.timeoutSeconds = info->timeoutSeconds.value_or(*bridge->timeoutSeconds);
    d.portText = PortsShownByName(info->code) ? d.shortName : d.suggestedPort;
    d.anyServer = info->anyServer;
    return d;
}

bool PortsShownByName(std::int32_t kind) {
    return kind >= store::KindFtpProxy && kind <= store::KindNntp;
}

bool NeedsServerName(std::int32_t kind) {
    switch (kind) {
    case store::KindSmtp:
    case store::KindPop3:
    case store::KindNntp:
    case store::KindIrc:
    case store::KindDns:
    case store::KindTcpBridge:
    case store::KindUdpBridge:
    case store::KindCuSeeMe:
        return true;
    default:
        return false;
    }
}

bool AddEnabled(std::string_view fromText, std::string_view hostText, std::string_view toText) {
    return !fromText.empty() && hostText.size() >= 2 && !toText.empty();
}

} // namespace admin
