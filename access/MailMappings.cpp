#include "access/MailMappings.h"

#include "access/AddressApi.h"
#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "access/ScriptVariables.h"
#include "platform/Text.h"
#include "store/ByteOrder.h"

#include <algorithm>

namespace hlp {

using namespace platform;

namespace {

constexpr std::string_view kMappingsValue = "POP3Check";
constexpr std::size_t kPartLimit = 255;
constexpr std::size_t kPortLimit = 31;
constexpr std::size_t kMappingLimit = 1023;

std::string Cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

/// Reads one length-prefixed text at `*offset`; false when the value ends first or the length
/// byte is negative.
bool ReadCountedText(std::span<const std::uint8_t> bytes, std::size_t* offset, std::string* text) {
    if (*offset >= bytes.size())
        return false;
    auto n = static_cast<std::int8_t>(bytes[*offset]);
    if (n < 0 || bytes.size() - *offset - 1 < static_cast<std::size_t>(n))
        return false;
    text->assign(reinterpret_cast<const char*>(bytes.data() + *offset + 1), static_cast<std::size_t>(n));
    *offset += 1 + static_cast<std::size_t>(n);
    return true;
}

void AppendCountedText(std::vector<std::uint8_t>& out, std::string_view text) {
    out.push_back(static_cast<std::uint8_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

/// The bytes one mapping takes stored: four length bytes, the port and the texts cut to their fields.
std::size_t EncodedSize(const MailMappingEntry& e) {
    return 8 + std::min(e.remoteHost.size(), kMaxMappingHost) + std::min(e.remoteUser.size(), kMaxMappingUser) +
           std::min(e.remotePassword.size(), kMaxMappingPassword) + std::min(e.localUser.size(), kMaxMappingLocalUser);
}

} // namespace

std::vector<MailMappingEntry> DecodeMailMappings(std::span<const std::uint8_t> bytes) {
    std::vector<MailMappingEntry> entries;
    std::size_t offset = 0;
    while (offset + 1 < bytes.size()) {
        MailMappingEntry e;
        std::string host;
        if (!ReadCountedText(bytes, &offset, &host) || bytes.size() - offset < 4)
            break;
        std::uint32_t port = store::ReadLe32(bytes.data() + offset);
        offset += 4;
        std::string user, password, local;
        if (!ReadCountedText(bytes, &offset, &user) || !ReadCountedText(bytes, &offset, &password) ||
            !ReadCountedText(bytes, &offset, &local))
            break;
        e.remoteHost = Cut(host, kMaxMappingHost);
        e.remotePort = std::to_string(port);
        e.remoteUser = Cut(user, kMaxMappingUser);
        e.remotePassword = Cut(password, kMaxMappingPassword);
        e.localUser = Cut(local, kMaxMappingLocalUser);
        entries.push_back(std::move(e));
    }
    return entries;
}

std::vector<std::uint8_t> EncodeMailMappings(std::span<const MailMappingEntry> entries) {
    std::vector<std::uint8_t> out;
    for (const auto& e : entries.first(MailMappingsThatFit(entries))) {
        AppendCountedText(out, Cut(e.remoteHost, kMaxMappingHost));
        store::AppendLe32(out, MappingPortNumber(Cut(e.remotePort, kMaxMappingPort)));
        AppendCountedText(out, Cut(e.remoteUser, kMaxMappingUser));
        AppendCountedText(out, Cut(e.remotePassword, kMaxMappingPassword));
        AppendCountedText(out, Cut(e.localUser, kMaxMappingLocalUser));
    }
    if (out.empty())
        out.push_back(0);
    return out;
}

std::size_t EncodedMailMappingsSize(std::span<const MailMappingEntry> entries) {
    std::size_t size = 0;
    for (const auto& e : entries)
        size += EncodedSize(e);
    return size;
}

std::size_t MailMappingsThatFit(std::span<const MailMappingEntry> entries) {
    std::size_t size = 0, count = 0;
    for (const auto& e : entries) {
        size += EncodedSize(e);
        if (size > store::kMaxValueBytes)
            break;
        ++count;
    }
    return count;
}

std::string MappingLine(const MailMappingEntry& e) {
    return e.localUser + " <-- " + e.remoteUser + "!" + e.remotePassword + "@" + e.remoteHost + ":" + e.remotePort +
           "\r\n";
}

std::uint32_t MappingPortNumber(std::string_view text) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    return value;
}

bool MappingPortInRange(std::string_view text) {
    text = text.substr(0, kMaxMappingPort);
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
        if (value > 65535)
            return false;
    }
    return value >= 1;
}

MailMappingEntry ParseMappingLine(std::string_view line) {
    // Each step takes the text up to its separator, or the rest of the line without one.
    auto upTo = [&line](std::size_t at) {
        std::string_view part = line.substr(0, at);
        line = at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
        return std::string(part);
    };
    MailMappingEntry e;
    e.localUser = upTo(line.find(' '));
    upTo(line.find(' ')); // the arrow
    e.remoteUser = upTo(line.find('!'));
    e.remotePassword = upTo(line.rfind('@'));
    e.remoteHost = upTo(line.find(':'));
    e.remotePort = std::string(line);
    return e;
}

std::vector<MailMappingEntry> ParseMappingLines(std::string_view text) {
    std::vector<MailMappingEntry> entries;
    for (std::string_view line : ListLines(text))
        entries.push_back(ParseMappingLine(line));
    return entries;
}

int WiseGetMappings(InstallerVariableBlock* block) {
    std::vector<MailMappingEntry> entries;
    if (store::SilentConfigKey key(KEY_READ, store::kPop3Suffix); key) {
        std::vector<std::uint8_t> bytes;
        if (store::ReadConfigBinary(key.Get(), kMappingsValue, &bytes))
            entries = DecodeMailMappings(bytes);
    }
    std::string text;
    for (const auto& e : entries) {
        std::string line = MappingLine(e);
        if (text.size() + line.size() > kMaxMappingsText)
            break;
        text += line;
    }
    WriteVariable(block, "MAPPINGS", text);
    return 0;
}

int WiseSetMappings(InstallerVariableBlock* block) {
    return RunWritingExport("WiseSetMappings", 1, [block](ExportWrites& writes) {
        std::optional<std::string> text = ReadWholeVariable(block, "MAPPINGS", kMaxMappingsText);
        if (!text)
            return 1;
        std::vector<MailMappingEntry> entries;
        for (std::string_view line : ListLines(*text)) {
            if (HoldsControlCharacter(line))
                return RefuseInput(FormatMessageText(kRefusedLineControl, {"MAPPINGS", QuotedValue(line)}));
            MailMappingEntry e = ParseMappingLine(line);
            if (!MappingPortInRange(e.remotePort))
                return RefuseInput(FormatMessageText(kRefusedLinePort, {"MAPPINGS", QuotedValue(line)}));
            entries.push_back(std::move(e));
        }
        // The gateway reads 4096 bytes of the value: a longer list is refused whole, not stored cut.
        if (std::size_t fit = MailMappingsThatFit(entries); fit < entries.size()) {
            return RefuseInput(FormatMessageText(kRefusedMappingsDoNotFit,
                                                 {"MAPPINGS", std::to_string(entries.size()),
                                                  std::to_string(EncodedMailMappingsSize(entries)),
                                                  std::to_string(fit)}));
        }
        if (store::SilentConfigKey key(KEY_SET_VALUE, store::kPop3Suffix); key)
            writes.Binary(key.Get(), kMappingsValue, EncodeMailMappings(entries));
        return 0;
    });
}

int WiseAddMapping(InstallerVariableBlock* block) {
    MailMappingEntry e;
    const struct {
        const char* keyword;
        std::string* part;
        std::size_t limit;
    } parts[] = {
        {"LOCALUSER", &e.localUser, kPartLimit},      {"RPOP3USER", &e.remoteUser, kPartLimit},
        {"RPOP3PASS", &e.remotePassword, kPartLimit}, {"RPOP3HOST", &e.remoteHost, kPartLimit},
        {"RPOP3PORT", &e.remotePort, kPortLimit},
    };
    for (const auto& p : parts) {
        *p.part = ReadVariable(block, p.keyword, p.limit);
        if (HoldsControlCharacter(*p.part))
            return RefuseInput(FormatMessageText(kRefusedControl, {p.keyword, QuotedValue(*p.part)}));
    }
    if (!MappingPortInRange(e.remotePort))
        return RefuseInput(FormatMessageText(kRefusedPort, {"RPOP3PORT", QuotedValue(e.remotePort)}));
    std::optional<std::string> mappings = ReadWholeVariable(block, "MAPPINGS", kMaxMappingsText);
    if (!mappings)
        return 1;
    std::vector<MailMappingEntry> all = ParseMappingLines(*mappings);
    all.push_back(e);
    if (MailMappingsThatFit(all) < all.size())
        return RefuseInput(FormatMessageText(kRefusedMappingListFull, {"MAPPINGS"}));
    if (!AppendLine(&*mappings, MappingLine(e), kMaxMappingsText))
        return 1;
    WriteVariable(block, "MAPPINGS", *mappings);
    return 0;
}

int WiseDeleteMapping(InstallerVariableBlock* block) {
    std::string mapping = ReadVariable(block, "MAPPING", kMappingLimit);
    if (HoldsControlCharacter(mapping))
        return RefuseInput(FormatMessageText(kRefusedControl, {"MAPPING", QuotedValue(mapping)}));
    if (mapping.empty())
        return 0;
    // A list cut where it is read would lose its end when set back.
    std::optional<std::string> mappings = ReadWholeVariable(block, "MAPPINGS", kMaxMappingsText);
    if (!mappings)
        return 1;
    if (mappings->empty())
        return 0;
    if (RemoveWholeLine(&*mappings, mapping))
        WriteVariable(block, "MAPPINGS", *mappings);
    return 0;
}

} // namespace hlp
