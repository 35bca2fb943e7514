#include "settings/ResourcesSettings.h"

#include "resources/Strings.h"
#include "settings/UrlFilter.h"
#include "store/ConfigStore.h"

namespace admin {

ResourcesSettings::ResourcesSettings() {
    RememberStored();
    list.LoadResources(kResourcesValue);
}

std::vector<ValueRef> ResourcesSettings::OwnedValues() const {
    // "\Resources" also holds "TyrGroups" (the Allowed Connections page's) and any group's list.
    return {{store::kResourcesSuffix, std::string(kDefaultGroupValue)},
            {store::kResourcesSuffix, std::string(kResourcesValue)}};
}

void ResourcesSettings::Reload() {
    *this = ResourcesSettings();
}

ResourcesSettings::ResourcesSettings(store::ResourceLoadNote* note) {
    list.LoadResources(kResourcesValue, note);
}

bool ResourcesSettings::SaveSettings() {
    // Both writes count: the Apply's transaction then lands neither when one fails, so the two
    // values never part.
    bool copied = list.SaveResources(kDefaultGroupValue);
    return list.SaveResources(kResourcesValue) && copied;
}

ProtocolDefaults DefaultsForKind(std::int32_t kind) {
    const store::ProtocolKindInfo* info = store::FindProtocolKind(kind);
    if (info == nullptr)
        info = store::FindProtocolKind(store::KindTcpBridge);
    const store::ProtocolKindInfo* bridge = store::FindProtocolKind(store::KindUdpBridge);
    ProtocolDefaults d;
    d.shortName = std::string(info->shortName.value_or(*bridge->shortName));
    int port = info->suggestedPort.value_or(*bridge->suggestedPort);
    d.suggestedPort = std::to_string(port);
    d.timeoutSeconds = info->timeoutSeconds.value_or(*bridge->timeoutSeconds);
    d.portText = PortsShownByName(info->code) ? d.shortName : d.suggestedPort;
    d.anyServer = info->anyServer;
    return d;
}

EditorState EditorStateFor(std::int32_t kind, const EditorTexts& texts, bool pluginPresent) {
    EditorState s;
    s.defaults = DefaultsForKind(kind);
    const std::string& p = s.defaults.portText;
    if (texts.fromPort.empty() || texts.toServer.empty())
        s.fromPort = p;
    if (texts.toPort.empty() || texts.toServer.empty())
        s.toPort = p;
    if (s.defaults.anyServer) {
        s.toServer = std::string(resources::kAnyAllowed);
        s.fromPort = s.toPort = p;
    } else if (texts.toServer == resources::kAnyAllowed) {
        s.toServer = std::string();
        s.fromPort = s.toPort = p;
    }
    s.toLocked = s.defaults.anyServer;
    const bool www = UrlFilterKind(kind);
    if (pluginPresent) {
        s.filterCaption = std::string(www ? resources::kUrlFilterCaption : resources::kUrlFilterOtherCaption);
        s.filterVisible = www;
    }
    s.filterEnabled = www && pluginPresent;
    return s;
}

std::int32_t EditorKind(int selectorIndex, std::int32_t heldKind) {
    return selectorIndex >= 0 ? selectorIndex : heldKind;
}

std::int32_t KindToAdd(std::int32_t editorKind) {
    return editorKind < 0 ? store::KindTcpBridge : editorKind;
}

TakenBackKind TakeBackKind(std::int32_t kind) {
    if (kind >= 0 && kind < store::kSelectableKindCount)
        return {kind, -1};
    return {-1, kind};
}

bool UrlFilterKind(std::int32_t kind) {
    return kind == store::KindWwwProxy;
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

bool ServerTextLongEnough(std::string_view hostText) {
    return hostText.size() >= 2;
}

bool ServerNameHasBlank(std::string_view hostText) {
    return hostText.find(' ') != std::string_view::npos;
}

bool ServerNameRefused(std::int32_t kind, std::string_view hostText) {
    return NeedsServerName(kind) && ServerNameHasBlank(hostText);
}

bool AddEnabled(std::string_view fromText, std::string_view hostText, std::string_view toText) {
    return !fromText.empty() && ServerTextLongEnough(hostText) && !toText.empty();
}

EditorContents EditorAfterAdd() {
    return {};
}

bool TakeBackEnabled(int selectedRow) {
    return selectedRow >= 0;
}

} // namespace admin
