/*
 * Loads the access groups with their address ranges, saves them, and holds the text and number
 * rules for the page's range lines and octet fields. Load reads each registry value once, decodes
 * the groups from those bytes and hands the same bytes to SetLoaded as the remembered state. When
 * no group is stored, it keeps the ranges of a stray "Default Group" value, which EnsureFirstGroup
 * later turns into the first group. The free functions below work on their arguments alone, apart
 * from the host lookup, which is shared.
 */
#include "settings/GroupsSettings.h"

#include "platform/Network.h"
#include "platform/Text.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

#include <algorithm>
#include <deque>

namespace admin {
namespace {

constexpr std::size_t kMaxGeneratedLines = 32;
constexpr std::string_view kFromPrefix = "From: ";
constexpr std::string_view kToSeparator = " To:";
constexpr std::string_view kToPrefix = " To: ";

class ResolverLookup final : public HostLookup {
public:
    bool Addresses(std::string_view host, std::vector<std::uint32_t>* addresses) override {
        return platform::LookUpHostAddresses(std::string(host), addresses);
    }
};

} // namespace

GroupsSettings::GroupsSettings() {
    Load(nullptr);
}

GroupsSettings::GroupsSettings(store::GroupLoadNote* note) {
    Load(note);
}

void GroupsSettings::Load(store::GroupLoadNote* note) {
    // Which values the page owns follows from the groups it loads, so "TyrGroups" and each value
    // it names are read once: the groups are decoded from the very bytes that are remembered, and
    // a script's change between the two cannot pass for what the page loaded.
    store::GroupLoadNote ignored;
    if (note == nullptr)
        note = &ignored;
    ValueSnapshot loaded;
    const ValueRef namesRef{store::kResourcesSuffix, std::string(store::kGroupsValue)};
    // A value the load cannot take (missing, or longer than a reader takes) counts as not stored.
    auto usable = [](const StoredValue& v) { return v.present && v.data.size() <= store::kMaxValueBytes; };

    store::ConfigKey resources;
    store::ConfigKey security;
    StoredValue names;
    if (resources.Open(platform::KEY_READ, store::kResourcesSuffix)) {
        names = ReadStoredValue(resources.Get(), store::kGroupsValue);
        security.Open(platform::KEY_READ, store::kSecuritySuffix);
    } else {
        note->keyMissing = true;
    }
    loaded.Set(namesRef, names);
    auto readAddresses = [&](std::string_view name) {
        StoredValue value = security ? ReadStoredValue(security.Get(), name) : StoredValue{};
        loaded.Set({store::kSecuritySuffix, std::string(name)}, value);
        return value;
    };

    // The table is process-wide and may still hold groups of an earlier load; emptied first, it
    // stays empty when the names value is unusable.
    groups.SetCount(0);
    if (usable(names)) {
        note->namesRead = true;
        note->namesBytes = names.data.size();
        // The load receives pointers into these elements. A deque leaves existing elements in
        // place on push_back, whereas a vector could move them and leave the pointers dangling.
        std::deque<StoredValue> held; // the values handed to the load, alive until it ends
        groups.LoadGroupsFrom(
            names.data,
            [&](std::string_view name) -> const std::vector<std::uint8_t>* {
                // A name listed twice is read once: both slots load the same bytes.
                const StoredValue* seen = loaded.Find({store::kSecuritySuffix, std::string(name)});
                held.push_back(seen ? *seen : readAddresses(name));
                return usable(held.back()) ? &held.back().data : nullptr;
            },
            note);
    }
    m_storedDefaultRanges.clear();
    // This is the same condition under which OwnedValues lists "Default Group", so the snapshot
    // covers that value too, recorded even when it is absent.
    if (groups.Count() == 0) {
        StoredValue value = readAddresses(resources::kDefaultGroup);
        if (usable(value))
            m_storedDefaultRanges = store::DecodeAddressList(value.data);
    }
    // Handed over last, because readAddresses adds to the snapshot up to this point.
    SetLoaded(std::move(loaded));
}

// The list follows the table as it stands at the call, so it changes when groups are added or
// renamed after the load.
std::vector<ValueRef> GroupsSettings::OwnedValues() const {
    std::vector<ValueRef> owned{{store::kResourcesSuffix, std::string(store::kGroupsValue)}};
    // A table without groups gets "Default Group" when the page is shown.
    if (groups.Count() == 0)
        owned.push_back({store::kSecuritySuffix, std::string(resources::kDefaultGroup)});
    for (std::size_t i = 0; i < groups.Count(); ++i)
        owned.push_back({store::kSecuritySuffix, std::string(store::GroupTable()[i].Name())});
    return owned;
}

// Building the new object already refills the shared table; the assignment then takes over the
// members read with it, such as m_storedDefaultRanges.
void GroupsSettings::Reload() {
    *this = GroupsSettings();
}

void GroupsSettings::EnsureFirstGroup() {
    if (groups.Count() != 0)
        return;
    // The slot must exist before Group(0) is taken and filled.
    groups.SetCount(1);
    store::AccessGroup& group = groups.Group(0);
    group.SetName(resources::kDefaultGroup);
    group.logonFlag = 0;
    group.rangeCount = static_cast<std::int32_t>(m_storedDefaultRanges.size());
    for (std::size_t i = 0; i < m_storedDefaultRanges.size(); ++i) {
        group.rangeFrom[i] = m_storedDefaultRanges[i].from;
        group.rangeTo[i] = m_storedDefaultRanges[i].to;
    }
}

bool GroupsSettings::SaveSettings() {
    return groups.SaveGroups();
}

std::string RangeLine(std::string_view fromText, std::string_view toText) {
    std::string line(kFromPrefix);
    line.append(fromText).append(kToPrefix).append(toText);
    return line;
}

store::AddressRange ParseRangeLine(std::string_view line) {
    std::size_t to = line.find(kToSeparator);
    std::string_view fromText, toText;
    if (to != std::string_view::npos && to >= kFromPrefix.size()) {
        fromText = line.substr(kFromPrefix.size(), to - kFromPrefix.size());
        // A line that ends right after " To:" has no To text; without this test substr would throw
        // for a start past the end.
        if (to + kToPrefix.size() <= line.size())
            toText = line.substr(to + kToPrefix.size());
    }
    return {ParseDottedQuad(fromText), ParseDottedQuad(toText)};
}

bool RangeInOrder(const store::AddressRange& range) {
    return range.from <= range.to;
}

// Any character that is not a digit ends a number, and several in a row add no empty entry:
// "10..1" gives "10" and "1". Values are not checked against 255 here.
std::vector<std::string> RangeLineOctets(std::string_view line) {
    std::vector<std::string> octets;
    std::string current;
    bool inNumber = false;
    for (char c : line) {
        if (c >= '0' && c <= '9') {
            current.push_back(c);
            inNumber = true;
        } else if (inNumber) {
            octets.push_back(current);
            current.clear();
            inNumber = false;
        }
    }
    if (inNumber)
        octets.push_back(current);
    if (octets.size() > 8)
        octets.resize(8);
    return octets;
}

OctetTyping OctetTyped(std::string_view kept, std::size_t length) {
    OctetTyping typing;
    std::string text(kept);
    // Only a text no longer than the field is judged by its last character.
    if (length > 0 && length <= static_cast<std::size_t>(kOctetLength) && text.back() == '.') {
        // "." completes the octet: it is taken out again and counts as the octet's end.
        text.pop_back();
        typing.text = text;
        // Counting the "." as the end lets a short octet pass the length test below: "1." has
        // length 2, becomes "1" with length 3, and advances. "0." also reaches 3, but its value 0
        // only asks for validation, and a lone "." leaves an empty text that does neither.
        ++length;
    }
    const std::int32_t value = platform::DecimalValue(text);
    typing.advance = length > 2 && value > 0 && value < 256;
    typing.validate = !typing.advance && !text.empty();
    return typing;
}

bool AddRangeEnabled(const std::array<std::string, 8>& octetTexts) {
    return std::none_of(octetTexts.begin(), octetTexts.end(), [](const std::string& t) { return t.empty(); });
}

// The casts come before the shifts because a std::uint8_t is promoted to a signed int, which 192
// << 24 would exceed. Octets 10, 0, 0, 1 give 0x0A000001, so comparing two results as numbers
// compares the addresses.
store::AddressRange RangeOfOctets(const std::array<std::uint8_t, 8>& octets) {
    auto address = [&](std::size_t first) {
        return static_cast<std::uint32_t>(octets[first]) << 24 | static_cast<std::uint32_t>(octets[first + 1]) << 16 |
               static_cast<std::uint32_t>(octets[first + 2]) << 8 | octets[first + 3];
    };
    return {address(0), address(4)};
}

bool RangeListFull(std::size_t lineCount) {
    return lineCount >= store::kMaxRanges;
}

std::vector<std::string> SubnetLines(const std::vector<std::uint32_t>& addresses) {
    std::vector<std::string> lines;
    for (std::uint32_t a : addresses) {
        if (lines.size() == kMaxGeneratedLines)
            break;
        std::string dotted = DottedQuad(a);
        std::string network = dotted.substr(0, dotted.rfind('.') + 1);
        lines.push_back(RangeLine(network + "0", network + "255"));
    }
    return lines;
}

HostLookup& CurrentHostLookup() {
    static ResolverLookup resolver;
    return platform::Current<HostLookup>::Get(resolver);
}

} // namespace admin
