#pragma once
// The Allowed Connections page's settings: the process-wide group table with each group's
// address ranges ("TyrGroups" under "\Resources" and one value per group under
// "\Resources\Security"), and the rules of the page's range lines that need no window.

#include "platform/Current.h"
#include "settings/PageSettings.h"
#include "store/Groups.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

class GroupsSettings final : public PageSettings {
public:
    /// Loads the group table and remembers the bytes it was loaded from.
    GroupsSettings();
    /// The same load, telling `note` what it found stored (for `norvo check`).
    explicit GroupsSettings(store::GroupLoadNote* note);

    /// Writes every group's addresses and then "TyrGroups". On a first run the table is still
    /// empty, so "TyrGroups" is a single zero byte.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;

    /// With no group at all, creates "Default Group" (members by address) as the page's first
    /// group. It takes the ranges of a "Default Group" address value that the load could read
    /// (one a script or an installer stored while "TyrGroups" listed no group), else none.
    void EnsureFirstGroup();

    store::GroupList groups;

private:
    void Load(store::GroupLoadNote* note);

    /// The ranges of the "Default Group" address value, read with the table when it was empty.
    std::vector<store::AddressRange> m_storedDefaultRanges;
};

using store::DottedQuad;
using store::ParseDottedQuad;

/// "From: " + dotted From + " To: " + dotted To.
std::string RangeLine(std::string_view fromText, std::string_view toText);
/// The range of a list line: the From text between "From: " and " To:", the To text after
/// " To: ", each read as a dotted address.
store::AddressRange ParseRangeLine(std::string_view line);
/// Whether a range is in order, From not above To: the page refuses a range out of order, and a
/// stored one is a fault the check reports.
bool RangeInOrder(const store::AddressRange& range);
/// The eight numbers of a list line, split at its separators; fewer when the line is damaged.
std::vector<std::string> RangeLineOctets(std::string_view line);

/// The length of each of the eight octet fields: three digits.
constexpr int kOctetLength = 3;

/// What changing the text of an octet field by typing leads to.
struct OctetTyping {
    /// The field's text once a "." that ended the octet is taken out again; empty when the text
    /// stays as typed.
    std::optional<std::string> text;
    /// The octet is complete (three characters, or a "." after fewer) with a value from 1 to
    /// 255: the next field gets the focus with its text selected, after the last To octet ">".
    bool advance = false;
    /// Otherwise a field that is not empty is checked at once, so that a value outside 0 to 255
    /// is said as soon as it is typed.
    bool validate = false;

    bool operator==(const OctetTyping&) const = default;
};

/// The octet field's rule after its text changed: `kept` is its first kOctetLength characters
/// (UTF-8), `length` the number of characters it holds.
OctetTyping OctetTyped(std::string_view kept, std::size_t length);

/// ">" is enabled exactly when each of the eight octet fields holds text.
bool AddRangeEnabled(const std::array<std::string, 8>& octetTexts);

/// The range of the eight octet fields, From then To, each highest octet first.
store::AddressRange RangeOfOctets(const std::array<std::uint8_t, 8>& octets);

/// The list holds as many ranges as a group can: ">" and "Generate" add no more, and the page
/// says so (a fixed message).
bool RangeListFull(std::size_t lineCount);

/// The lines "Generate" adds for the host's addresses: each address's network with the last
/// octet from 0 to 255, at most 32, in the order given.
std::vector<std::string> SubnetLines(const std::vector<std::uint32_t>& addresses);

/// The host-name lookup of "Generate"; tests install a double.
class HostLookup {
public:
    virtual ~HostLookup() = default;
    /// The IPv4 addresses of `host` in the order the resolver gives them; false when the lookup
    /// fails.
    virtual bool Addresses(std::string_view host, std::vector<std::uint32_t>* addresses) = 0;
};

HostLookup& CurrentHostLookup();
using ScopedHostLookup = platform::ScopedCurrent<HostLookup>;

} // namespace admin
