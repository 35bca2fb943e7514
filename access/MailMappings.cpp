/*
 * Carries the list of mail mappings, each tying a local user to a remote mailbox, between the
 * store's binary value and the MAPPINGS variable, which holds one text line per mapping.
 * WiseGetMappings decodes the value into lines, and WiseSetMappings parses and checks the lines
 * and stores them as a whole. WiseAddMapping and WiseDeleteMapping change only the variable, so
 * their effect reaches the store when WiseSetMappings runs afterwards.
 */
#include "access/MailMappings.h"

#include "access/AddressApi.h"
#include "access/HelperMessages.h"
#include "access/HelperStore.h"
#include "access/ScriptVariables.h"
#include "platform/Text.h"

namespace hlp {

using namespace platform;
using store::MailMappingEntry;

namespace {

constexpr std::size_t kPartLimit = 255;
constexpr std::size_t kPortLimit = 31;
constexpr std::size_t kMappingLimit = 1023;

} // namespace

// Gives, for example, "bob <-- rob!pw@mail:110" and a line end. ParseMappingLine looks for the
// same separators in the same order, so the two must change together.
std::string MappingLine(const MailMappingEntry& e) {
    return e.localUser + " <-- " + e.remoteUser + "!" + e.remotePassword + "@" + e.remoteHost + ":" + e.remotePort +
           "\r\n";
}

MailMappingEntry ParseMappingLine(std::string_view line) {
    // Each step takes the text up to its separator, or the rest of the line without one.
    auto upTo = [&line](std::size_t at) {
        // With no separator `at` is npos: the part is the whole rest and `line` becomes empty, so
        // every later field comes out empty instead of failing.
        std::string_view part = line.substr(0, at);
        line = at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
        return std::string(part);
    };
    MailMappingEntry e;
    e.localUser = upTo(line.find(' '));
    // Whatever stands between the first two spaces is dropped without being compared to the arrow.
    upTo(line.find(' ')); // the arrow
    e.remoteUser = upTo(line.find('!'));
    // Searched from the end so that a password may hold an '@': "p@w@mail:110" gives the password
    // "p@w" and leaves "mail:110".
    e.remotePassword = upTo(line.rfind('@'));
    e.remoteHost = upTo(line.find(':'));
    e.remotePort = std::string(line);
    return e;
}

// Keeps the order of the lines and checks nothing; WiseSetMappings parses line by line itself
// because its messages quote the refused line.
std::vector<MailMappingEntry> ParseMappingLines(std::string_view text) {
    std::vector<MailMappingEntry> entries;
    for (std::string_view line : ListLines(text))
        entries.push_back(ParseMappingLine(line));
    return entries;
}

// A missing key or value is not an error: MAPPINGS is then set to the empty text.
int WiseGetMappings(InstallerVariableBlock* block) {
    std::vector<MailMappingEntry> entries;
    if (store::SilentConfigKey key(KEY_READ, store::kPop3Suffix); key) {
        std::vector<std::uint8_t> bytes;
        if (store::ReadConfigBinary(key.Get(), store::kMailMappingsValue, &bytes))
            entries = store::DecodeMailMappings(bytes);
    }
    std::string text;
    for (const auto& e : entries) {
        // The line end counts towards the limit, and the first line that does not fit ends the
        // list, so only whole lines are shown.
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
        // The write comes after the loop, so one refused line leaves the stored list untouched. An
        // empty MAPPINGS skips the loop and stores a list without entries.
        for (std::string_view line : ListLines(*text)) {
            if (HoldsControlCharacter(line))
                return RefuseInput(FormatMessageText(kRefusedLineControl, {"MAPPINGS", QuotedValue(line)}));
            MailMappingEntry e = ParseMappingLine(line);
            if (!store::MappingPortInRange(e.remotePort))
                return RefuseInput(FormatMessageText(kRefusedLinePort, {"MAPPINGS", QuotedValue(line)}));
            entries.push_back(std::move(e));
        }
        // The gateway reads 4096 bytes of the value: a longer list is refused whole, not stored cut.
        if (std::size_t fit = store::MailMappingsThatFit(entries); fit < entries.size()) {
            return RefuseInput(
                FormatMessageText(kRefusedMappingsDoNotFit,
                                  {"MAPPINGS", std::to_string(entries.size()),
                                   std::to_string(store::EncodedMailMappingsSize(entries)), std::to_string(fit)}));
        }
        // If the subkey is missing, nothing is stored and the result is still 0.
        if (store::SilentConfigKey key(KEY_SET_VALUE, store::kPop3Suffix); key)
            writes.Binary(key.Get(), store::kMailMappingsValue, store::EncodeMailMappings(entries));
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
    // A line break inside a part would split the mapping into two lines of MAPPINGS, so control
    // characters are refused before the line is built.
    for (const auto& p : parts) {
        *p.part = ReadVariable(block, p.keyword, p.limit);
        if (HoldsControlCharacter(*p.part))
            return RefuseInput(FormatMessageText(kRefusedControl, {p.keyword, QuotedValue(*p.part)}));
    }
    if (!store::MappingPortInRange(e.remotePort))
        return RefuseInput(FormatMessageText(kRefusedPort, {"RPOP3PORT", QuotedValue(e.remotePort)}));
    std::optional<std::string> mappings = ReadWholeVariable(block, "MAPPINGS", kMaxMappingsText);
    if (!mappings)
        return 1;
    // The list is parsed only to measure it with the new entry in its stored form, which has its
    // own limit besides that of the text. The text itself is extended below, not rebuilt.
    std::vector<MailMappingEntry> all = ParseMappingLines(*mappings);
    all.push_back(e);
    if (store::MailMappingsThatFit(all) < all.size())
        return RefuseInput(FormatMessageText(kRefusedMappingListFull, {"MAPPINGS"}));
    if (!AppendLine(&*mappings, MappingLine(e), kMaxMappingsText))
        return 1;
    // Reached only after both limits are met; on every earlier return MAPPINGS keeps its old text.
    WriteVariable(block, "MAPPINGS", *mappings);
    return 0;
}

int WiseDeleteMapping(InstallerVariableBlock* block) {
    std::string mapping = ReadVariable(block, "MAPPING", kMappingLimit);
    if (HoldsControlCharacter(mapping))
        return RefuseInput(FormatMessageText(kRefusedControl, {"MAPPING", QuotedValue(mapping)}));
    // No mapping chosen: nothing to delete, and the list is not even read.
    if (mapping.empty())
        return 0;
    // A list cut where it is read would lose its end when set back.
    std::optional<std::string> mappings = ReadWholeVariable(block, "MAPPINGS", kMaxMappingsText);
    if (!mappings)
        return 1;
    if (mappings->empty())
        return 0;
    // MAPPING has to equal a whole line: "bob" does not remove "bob <-- rob!pw@mail:110". Without
    // a match the variable is not rewritten, and the result is 0 all the same.
    if (RemoveWholeLine(&*mappings, mapping))
        WriteVariable(block, "MAPPINGS", *mappings);
    return 0;
}

} // namespace hlp
