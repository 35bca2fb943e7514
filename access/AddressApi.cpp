#include "access/AddressApi.h"

#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "access/RecordConfig.h"
#include "access/ScriptVariables.h"
#include "platform/Text.h"
#include "resources/Strings.h"

namespace hlp {

using namespace platform;
using store::AddressRange;

namespace {

constexpr std::size_t kSecurityLimit = 31;
constexpr std::size_t kAddressLimit = 255;
constexpr std::size_t kConnectionLimit = 1023;

struct CommonRange {
    char letter;
    AddressRange range;
};
constexpr CommonRange kCommonRanges[] = {
    {'A', {0x7F000001u, 0x7F000001u}}, // 127.0.0.1 to 127.0.0.1
    {'B', {0xC0A80000u, 0xC0A8FFFFu}}, // 192.168.0.0 to 192.168.255.255
    {'C', {0x0A000000u, 0x0AFFFFFFu}}, // 10.0.0.0 to 10.255.255.255
};

std::string LineOf(const AddressRange& r) {
    return RangeLine(DottedQuad(r.from), DottedQuad(r.to));
}

} // namespace

std::string RangeLine(std::string_view from, std::string_view to) {
    std::string line;
    line.reserve(from.size() + to.size() + 6);
    line.append(from).append(" to ").append(to).append("\r\n");
    return line;
}

std::vector<AddressRange> ParseRangeLines(std::string_view text, std::size_t limit) {
    std::vector<AddressRange> ranges;
    std::size_t start = 0;
    while (start < text.size() && ranges.size() < limit) {
        std::size_t end = text.find("\r\n", start);
        std::string_view line =
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        std::size_t separator = line.find(" to ");
        if (separator == std::string_view::npos)
            break;
        ranges.push_back({ParseDottedQuad(line.substr(0, separator)), ParseDottedQuad(line.substr(separator + 4))});
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    return ranges;
}

bool RemoveWholeLine(std::string* text, std::string_view line) {
    auto place = FindWholeLine(*text, line);
    if (!place)
        return false;
    text->erase(place->start, place->length);
    return true;
}

bool AppendLine(std::string* text, std::string_view line, std::size_t limit) {
    if (text->size() + line.size() > limit) {
        ShowHelperMessage(FormatMessageText(resources::kHelperListFull, {std::to_string(limit)}));
        return false;
    }
    text->append(line);
    return true;
}

int WiseGetAddress(InstallerVariableBlock* block) {
    std::vector<AddressRange> ranges;
    if (store::SilentConfigKey key(KEY_READ, store::kSecuritySuffix); key) {
        std::vector<std::uint8_t> bytes;
        if (store::ReadConfigBinary(key.Get(), kDefaultGroupValue, &bytes))
            ranges = store::DecodeAddressList(bytes);
    }
    std::string connections, security;
    for (const auto& r : ranges) {
        std::string line = LineOf(r);
        bool common = false;
        for (const auto& c : kCommonRanges) {
            if (line == LineOf(c.range)) {
                security += c.letter;
                common = true;
                break;
            }
        }
        if (!common)
            connections += line;
    }
    WriteVariable(block, "CONNECTIONS", connections);
    WriteVariable(block, "SECURITY", security);
    return 0;
}

int WiseSetAddress(InstallerVariableBlock* block) {
    std::string connections = ReadVariable(block, "CONNECTIONS", kMaxConnectionsText);
    std::string security = ReadVariable(block, "SECURITY", kSecurityLimit);
    std::vector<AddressRange> ranges = ParseRangeLines(connections);
    for (const auto& c : kCommonRanges) {
        if (HasFlag(security, c.letter) && ranges.size() < store::kMaxRanges)
            ranges.push_back(c.range);
    }
    if (store::SilentConfigKey key(KEY_WRITE, store::kSecuritySuffix); key)
        store::WriteConfigBinary(key.Get(), kDefaultGroupValue, store::EncodeAddressList(ranges));
    return 0;
}

int WiseAddAddress(InstallerVariableBlock* block) {
    std::string line =
        RangeLine(ReadVariable(block, "FROMIP", kAddressLimit), ReadVariable(block, "TOIP", kAddressLimit));
    std::string connections = ReadVariable(block, "CONNECTIONS", kMaxConnectionsText);
    if (AppendLine(&connections, line, kMaxConnectionsText))
        WriteVariable(block, "CONNECTIONS", connections);
    return 0;
}

int WiseDeleteAddress(InstallerVariableBlock* block) {
    std::string connections = ReadVariable(block, "CONNECTIONS", kMaxConnectionsText);
    std::string connection = ReadVariable(block, "CONNECTION", kConnectionLimit);
    if (connections.empty() || connection.empty())
        return 0;
    if (RemoveWholeLine(&connections, connection))
        WriteVariable(block, "CONNECTIONS", connections);
    return 0;
}

} // namespace hlp
