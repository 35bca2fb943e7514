/*
 * Moves the allowed address ranges between the store's binary value and two script variables,
 * CONNECTIONS for range lines and SECURITY for the letters of the common ranges. WiseGetAddress
 * fills both variables from the store and WiseSetAddress stores them again, while WiseAddAddress
 * and WiseDeleteAddress edit only the CONNECTIONS text, so their changes reach the store when
 * WiseSetAddress runs. Input is checked before a variable or the store is written, which leaves
 * the old contents in place after a refusal.
 */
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

// WiseGetAddress builds both sides of its comparison here, so equal ranges give identical text.
std::string LineOf(const AddressRange& r) {
    return RangeLine(DottedQuad(r.from), DottedQuad(r.to));
}

} // namespace

std::string RangeLine(std::string_view from, std::string_view to) {
    std::string line;
    // The 6 is four characters for " to " and two for the line end.
    line.reserve(from.size() + to.size() + 6);
    line.append(from).append(" to ").append(to).append("\r\n");
    return line;
}

std::optional<AddressRange> ReadRangeLine(std::string_view line) {
    std::size_t separator = line.find(" to ");
    if (separator == std::string_view::npos)
        return std::nullopt;
    std::optional<std::uint32_t> from = ReadDottedQuad(line.substr(0, separator));
    std::optional<std::uint32_t> to = ReadDottedQuad(line.substr(separator + 4));
    if (!from || !to)
        return std::nullopt;
    return AddressRange{*from, *to};
}

bool ParseRangeLines(std::string_view text, std::vector<AddressRange>* ranges, std::string* badLine,
                     std::size_t limit, std::size_t* total) {
    ranges->clear();
    std::size_t count = 0;
    for (std::string_view line : ListLines(text)) {
        std::optional<AddressRange> range = ReadRangeLine(line);
        if (!range) {
            badLine->assign(line);
            // A failed parse leaves no partial list behind; total is not written on this path.
            ranges->clear();
            return false;
        }
        // Lines past the limit are still checked and counted, only not kept: 300 good lines with a
        // limit of 256 leave 256 ranges and a total of 300, so the caller can tell that the list
        // was cut.
        if (ranges->size() < limit)
            ranges->push_back(*range);
        ++count;
    }
    if (total)
        *total = count;
    return true;
}

bool RemoveWholeLine(std::string* text, std::string_view line) {
    auto place = FindWholeLine(*text, line);
    if (!place)
        return false;
    text->erase(place->start, place->length);
    return true;
}

bool AppendLine(std::string* text, std::string_view line, std::size_t limit) {
    // Measured before the text is touched, so a refused line leaves it unchanged.
    if (AppendedLength(*text, line) > limit) {
        ShowHelperMessage(FormatMessageText(resources::kHelperListFull, {std::to_string(limit)}));
        return false;
    }
    AppendListLine(text, line);
    return true;
}

int WiseGetAddress(InstallerVariableBlock* block) {
    std::vector<AddressRange> ranges;
    // A key that does not open or a value that cannot be read leaves the list empty; both
    // variables are then written as empty and the result is still 0.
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
    return RunWritingExport("WiseSetAddress", 1, [block](ExportWrites& writes) {
        std::optional<std::string> connections = ReadWholeVariable(block, "CONNECTIONS", kMaxConnectionsText);
        if (!connections)
            return 1;
        std::string security = ReadVariable(block, "SECURITY", kSecurityLimit);
        std::vector<AddressRange> ranges;
        std::string badLine;
        std::size_t given = 0;
        // A text that is no address would be stored as 255.255.255.255: the whole list is refused.
        if (!ParseRangeLines(*connections, &ranges, &badLine, store::kMaxRanges, &given))
            return RefuseInput(FormatMessageText(kRefusedRangeLine, {"CONNECTIONS", QuotedValue(badLine)}));
        // The letters count against the same limit as the lines: 254 lines with SECURITY "ABC"
        // make 257 ranges and are refused.
        std::size_t common = 0;
        for (const auto& c : kCommonRanges)
            common += HasFlag(security, c.letter) ? 1 : 0;
        // A group holds 256 ranges; a longer list is refused whole rather than stored cut.
        if (given + common > store::kMaxRanges) {
            return RefuseInput(common == 0 ? FormatMessageText(kRefusedTooManyRanges,
                                                               {"CONNECTIONS", std::to_string(given)})
                                           : FormatMessageText(kRefusedTooManyRangesWithCommon,
                                                               {"CONNECTIONS", std::to_string(given),
                                                                std::to_string(common),
                                                                std::to_string(given + common)}));
        }
        // The common ranges go after the listed ones, one for each letter present however often
        // SECURITY repeats it.
        for (const auto& c : kCommonRanges) {
            if (HasFlag(security, c.letter))
                ranges.push_back(c.range);
        }
        if (store::SilentConfigKey key(KEY_WRITE, store::kSecuritySuffix); key)
            writes.Binary(key.Get(), kDefaultGroupValue, store::EncodeAddressList(ranges));
        return 0;
    });
}

int WiseAddAddress(InstallerVariableBlock* block) {
    std::string from = ReadVariable(block, "FROMIP", kAddressLimit);
    std::string to = ReadVariable(block, "TOIP", kAddressLimit);
    // FROMIP is checked first, so when both addresses are wrong the message names only that one.
    for (const auto& [keyword, address] : {std::pair{"FROMIP", &from}, std::pair{"TOIP", &to}}) {
        if (!ReadDottedQuad(*address))
            return RefuseInput(FormatMessageText(kRefusedAddress, {keyword, QuotedValue(*address)}));
    }
    std::optional<std::string> connections = ReadWholeVariable(block, "CONNECTIONS", kMaxConnectionsText);
    if (!connections)
        return 1;
    if (ListLines(*connections).size() >= store::kMaxRanges)
        return RefuseInput(FormatMessageText(kRefusedRangeListFull, {"CONNECTIONS"}));
    if (!AppendLine(&*connections, RangeLine(from, to), kMaxConnectionsText))
        return 1;
    WriteVariable(block, "CONNECTIONS", *connections);
    return 0;
}

int WiseDeleteAddress(InstallerVariableBlock* block) {
    std::string connection = ReadVariable(block, "CONNECTION", kConnectionLimit);
    // Checked before the list is read, so a malformed line is refused even when CONNECTIONS is
    // empty. An empty CONNECTION is not an error: nothing is deleted and the result is 0.
    if (!connection.empty() && !ReadRangeLine(connection))
        return RefuseInput(FormatMessageText(kRefusedRangeLine, {"CONNECTION", QuotedValue(connection)}));
    if (connection.empty())
        return 0;
    // A list cut where it is read would lose its end when set back.
    std::optional<std::string> connections = ReadWholeVariable(block, "CONNECTIONS", kMaxConnectionsText);
    if (!connections)
        return 1;
    if (connections->empty())
        return 0;
    // A range that is not in the list also gives 0, and the variable is then not written.
    if (RemoveWholeLine(&*connections, connection))
        WriteVariable(block, "CONNECTIONS", *connections);
    return 0;
}

} // namespace hlp
