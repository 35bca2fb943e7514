#include "admin/settings/GroupsSettings.h"

#include "platform/Network.h"
#include "resources/Strings.h"
#include "store/ConfigStore.h"

namespace admin {
namespace {

constexpr std::size_t kMaxGeneratedLines = 32;
constexpr std::string_view kFromPrefix = "From: ";
// Has no trailing blank, so a line that ends right after " To:" still yields its From text.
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
    // Which values the page owns follows from the groups loaded.
    groups.LoadGroups();
    RememberStored();
}

// The list is the same before and after EnsureFirstGroup, because the group it adds bears the name
// listed for an empty table.
std::vector<ValueRef> GroupsSettings::OwnedValues() const {
    std::vector<ValueRef> owned{{store::kResourcesSuffix, std::string(store::kGroupsValue)}};
    // A table without groups gets "Default Group" when the page is shown.
    if (groups.Count() == 0)
        owned.push_back({store::kSecuritySuffix, std::string(resources::kDefaultGroup)});
    for (std::size_t i = 0; i < groups.Count(); ++i)
        owned.push_back({store::kSecuritySuffix, std::string(store::GroupTable()[i].Name())});
    return owned;
}

// The temporary's constructor does the load; the assignment then takes over its snapshot and the
// ranges set aside.
void GroupsSettings::Reload() {
    *this = GroupsSettings();
}

GroupsSettings::GroupsSettings(store::GroupLoadNote* note) {
    groups.LoadGroups(note);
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
    // In "From: To:" the separator is found at 5, inside the prefix; the check keeps the length
    // below from wrapping.
    if (to != std::string_view::npos && to >= kFromPrefix.size()) {
        fromText = line.substr(kFromPrefix.size(), to - kFromPrefix.size());
        if (to + kToPrefix.size() <= line.size())
            toText = line.substr(to + kToPrefix.size());
    }
    return {ParseDottedQuad(fromText), ParseDottedQuad(toText)};
}

// Each run of digits becomes one number, kept as text with no check of its size; numbers after the
// eighth are dropped.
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
    // A number that ends the line has no separator after it, so it is added here.
    if (inNumber)
        octets.push_back(current);
    if (octets.size() > 8)
        octets.resize(8);
    return octets;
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
