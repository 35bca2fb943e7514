#include "store/ValueDescription.h"

#include "platform/JsonText.h"
#include "platform/RegValueText.h"
#include "platform/Registry.h"
#include "platform/TerminalText.h"
#include "platform/Text.h"
#include "platform/TextEncoding.h"
#include "store/ByteOrder.h"
#include "store/ConfigStore.h"
#include "store/Groups.h"
#include "store/LocalUserRecord.h"
#include "store/MailMappingRecord.h"
#include "store/ProtocolKind.h"
#include "store/ResourceRecord.h"

#include <cstdio>
#include <optional>

namespace store {
namespace {

using platform::EqualsNoCase;
using platform::JsonString;

constexpr std::string_view kMasked = "********";
/// The dial-up password under "\RAS".
constexpr std::string_view kDialUpPasswordValue = "RASPassword";

/// What a value holds, by where it is stored.
enum class Layout { ByType, Password, Resources, GroupNames, Addresses, MailMappings, LocalUsers };

/// The subkey suffix ("\RAS", "" for the root) of a key in the configuration tree; nullopt for a
/// key outside it.
std::optional<std::string_view> ConfigSuffix(std::string_view keyPath) {
    static const std::string root = ConfigKeyPath(kRootSuffix);
    if (keyPath.size() < root.size() || !EqualsNoCase(keyPath.substr(0, root.size()), root))
        return std::nullopt;
    std::string_view suffix = keyPath.substr(root.size());
    if (!suffix.empty() && suffix[0] != '\\')
        return std::nullopt;
    return suffix;
}

Layout LayoutOf(std::string_view keyPath, std::string_view name, std::uint32_t type) {
    std::optional<std::string_view> suffix = ConfigSuffix(keyPath);
    if (!suffix)
        return Layout::ByType;
    if (EqualsNoCase(*suffix, kRasSuffix) && EqualsNoCase(name, kDialUpPasswordValue))
        return Layout::Password; // whatever its type: nothing of it is shown
    // The pages and the script library write their records as REG_BINARY; a value of another type
    // under the same name is shown as that type. The mail values are read as passwords whatever
    // their type, so one of another type shows nothing of itself either.
    if (type != platform::REG_BINARY) {
        if (EqualsNoCase(*suffix, kPop3Suffix) &&
            (EqualsNoCase(name, kMailMappingsValue) || EqualsNoCase(name, kLocalUsersValue)))
            return Layout::Password;
        return Layout::ByType;
    }
    if (EqualsNoCase(*suffix, kResourcesSuffix))
        return EqualsNoCase(name, kGroupsValue) ? Layout::GroupNames : Layout::Resources;
    if (EqualsNoCase(*suffix, kSecuritySuffix))
        return Layout::Addresses;
    if (EqualsNoCase(*suffix, kPop3Suffix)) {
        if (EqualsNoCase(name, kMailMappingsValue))
            return Layout::MailMappings;
        if (EqualsNoCase(name, kLocalUsersValue))
            return Layout::LocalUsers;
    }
    return Layout::ByType;
}

/// Stored text as a line shows it: UTF-8, its control characters escaped as `reg query` escapes them.
std::string Shown(std::string_view stored) {
    return platform::TerminalText(platform::Utf8FromWindows1252(stored));
}

std::string Json(std::string_view stored) {
    return JsonString(platform::Utf8FromWindows1252(stored));
}

/// The bytes as a registry file of version 4 writes them, without the "hex:" marker.
std::string HexBytes(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (std::uint8_t b : bytes) {
        if (!out.empty())
            out += ',';
        out += kDigits[b >> 4];
        out += kDigits[b & 0xF];
    }
    return out;
}

class Builder {
public:
    explicit Builder(bool showSecrets) : m_showSecrets(showSecrets) {}

    void Add(std::string line, std::string json) {
        m_description.lines.push_back(std::move(line));
        m_items.push_back(std::move(json));
    }
    std::string Secret(std::string_view stored) const { return m_showSecrets ? Shown(stored) : std::string(kMasked); }
    std::string SecretJson(std::string_view stored) const { return m_showSecrets ? Json(stored) : JsonString(kMasked); }

    /// The raw bytes of a whole value; `type` picks the marker, "hex:" or "hex(7):".
    void AddRaw(std::uint32_t type, std::span<const std::uint8_t> bytes) {
        std::string hex = HexBytes(bytes);
        if (type == platform::REG_BINARY) {
            Add("hex:" + hex, "{\"hex\":\"" + hex + "\"}");
            return;
        }
        char marker[24];
        std::snprintf(marker, sizeof marker, "hex(%x):", static_cast<unsigned>(type));
        Add(marker + hex, "{\"type\":" + std::to_string(type) + ",\"hex\":\"" + hex + "\"}");
    }

    /// What follows the whole records of a list: nothing for an empty rest or the single zero byte
    /// that ends some lists, else its raw bytes (only their number when they may hold a password).
    void AddRest(std::span<const std::uint8_t> rest, bool secret) {
        if (rest.empty() || (rest.size() == 1 && rest[0] == 0))
            return;
        if (secret && !m_showSecrets) {
            std::string n = std::to_string(rest.size());
            Add("(" + n + " bytes that do not decode, hidden)", "{\"hiddenBytes\":" + n + "}");
            return;
        }
        AddRaw(platform::REG_BINARY, rest);
    }

    ValueDescription One() {
        m_description.json = m_items.empty() ? "null" : m_items.front();
        return std::move(m_description);
    }
    ValueDescription List() {
        std::string json = "[";
        for (std::size_t i = 0; i < m_items.size(); ++i)
            json += (i > 0 ? "," : "") + m_items[i];
        m_description.json = json + "]";
        return std::move(m_description);
    }

private:
    bool m_showSecrets;
    ValueDescription m_description;
    std::vector<std::string> m_items;
};

/// A kind's protocol name: the table's short name, or its full name where the short one says
/// nothing (the bridges' "N/A"); nullopt for a code the table lacks.
std::optional<std::string_view> ProtocolName(std::int32_t kind) {
    const ProtocolKindInfo* info = FindProtocolKind(kind);
    if (info == nullptr)
        return std::nullopt;
    if (info->shortName && *info->shortName != "N/A")
        return *info->shortName;
    if (!info->displayName.empty())
        return info->displayName;
    return std::nullopt;
}

ValueDescription DescribeResources(std::span<const std::uint8_t> bytes, Builder b) {
    std::vector<ResourceRecord> records;
    DecodeResourceRecords(bytes, &records);
    std::size_t used = 0;
    for (const ResourceRecord& r : records) {
        used += kResourceHeaderBytes + static_cast<std::size_t>(r.hostLength);
        std::optional<std::string_view> protocol = ProtocolName(r.kind);
        std::string from = std::to_string(r.fromPort), to = std::to_string(r.toPort);
        std::string timeout = std::to_string(r.timeoutSeconds);
        b.Add("kind " + (protocol ? std::string(*protocol) : std::to_string(r.kind)) + ", ports " + from + " -> " + to +
                  ", server " + Shown(r.hostText) + ", time-out " + timeout,
              "{\"kind\":" + std::to_string(r.kind) + (protocol ? ",\"protocol\":" + JsonString(*protocol) : "") +
                  ",\"fromPort\":" + from + ",\"toPort\":" + to + ",\"server\":" + Json(r.hostText) +
                  ",\"timeout\":" + timeout + "}");
    }
    b.AddRest(bytes.subspan(used), false);
    return b.List();
}

ValueDescription DescribeGroupNames(std::span<const std::uint8_t> bytes, Builder b) {
    std::size_t used = 0;
    for (const std::string& name : DecodeGroupNames(bytes)) {
        used += 1 + name.size();
        b.Add(Shown(name), "{\"group\":" + Json(name) + "}");
    }
    b.AddRest(bytes.subspan(used), false);
    return b.List();
}

ValueDescription DescribeAddresses(std::span<const std::uint8_t> bytes, Builder b) {
    std::vector<AddressRange> ranges = DecodeAddressList(bytes);
    for (const AddressRange& r : ranges) {
        std::string from = DottedQuad(r.from), to = DottedQuad(r.to);
        b.Add(from + " - " + to, "{\"from\":\"" + from + "\",\"to\":\"" + to + "\"}");
    }
    // The count comes first; a value too short to hold it is all rest.
    std::size_t used = bytes.size() < 4 ? 0 : 4 + 8 * ranges.size();
    b.AddRest(bytes.subspan(used), false);
    return b.List();
}

ValueDescription DescribeMailMappings(std::span<const std::uint8_t> bytes, Builder b) {
    std::size_t used = 0;
    for (const MailMappingEntry& e : DecodeMailMappings(bytes, &used)) {
        b.Add("server " + Shown(e.remoteHost) + ", port " + e.remotePort + ", user " + Shown(e.remoteUser) +
                  ", password " + b.Secret(e.remotePassword) + ", local user " + Shown(e.localUser),
              "{\"server\":" + Json(e.remoteHost) + ",\"port\":" + e.remotePort + ",\"user\":" + Json(e.remoteUser) +
                  ",\"password\":" + b.SecretJson(e.remotePassword) + ",\"localUser\":" + Json(e.localUser) + "}");
    }
    b.AddRest(bytes.subspan(used), true);
    return b.List();
}

ValueDescription DescribeLocalUsers(std::span<const std::uint8_t> bytes, Builder b) {
    std::size_t used = 0;
    for (const LocalMailUser& u : DecodeLocalUsers(bytes)) {
        used += 2 + u.name.size() + u.password.size();
        b.Add("user " + Shown(u.name) + ", password " + b.Secret(u.password),
              "{\"user\":" + Json(u.name) + ",\"password\":" + b.SecretJson(u.password) + "}");
    }
    b.AddRest(bytes.subspan(used), true);
    return b.List();
}

ValueDescription DescribeByType(std::uint32_t type, std::span<const std::uint8_t> bytes, Builder b) {
    if (type == platform::REG_DWORD && bytes.size() == 4) {
        std::string number = std::to_string(ReadLe32(bytes.data()));
        b.Add(number, "{\"dword\":" + number + "}");
    } else if (type == platform::REG_SZ || type == platform::REG_EXPAND_SZ) {
        std::string text = platform::RegValueText(type, bytes);
        b.Add(Shown(text), "{\"text\":" + Json(text) + "}");
    } else {
        b.AddRaw(type, bytes);
    }
    return b.One();
}

} // namespace

ValueDescription DescribeValue(std::string_view keyPath, std::string_view valueName, std::uint32_t type,
                               std::span<const std::uint8_t> bytes, bool showSecrets) {
    Builder b(showSecrets);
    switch (LayoutOf(keyPath, valueName, type)) {
    case Layout::Password:
        if (!showSecrets) {
            b.Add(std::string(kMasked), "{\"text\":" + JsonString(kMasked) + "}");
            return b.One();
        }
        return DescribeByType(type, bytes, std::move(b));
    case Layout::Resources:
        return DescribeResources(bytes, std::move(b));
    case Layout::GroupNames:
        return DescribeGroupNames(bytes, std::move(b));
    case Layout::Addresses:
        return DescribeAddresses(bytes, std::move(b));
    case Layout::MailMappings:
        return DescribeMailMappings(bytes, std::move(b));
    case Layout::LocalUsers:
        return DescribeLocalUsers(bytes, std::move(b));
    case Layout::ByType:
        break;
    }
    return DescribeByType(type, bytes, std::move(b));
}

} // namespace store
