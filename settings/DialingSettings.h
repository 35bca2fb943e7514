#pragma once
// The Internet Connection page's settings: how the gateway dials out, under "\RAS", and the rules
// its controls follow (which connection is selected, what is enabled when).

#include "settings/FieldValidation.h"
#include "settings/PageSettings.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace admin {

struct LoadReport;

/// The values under "\RAS", as the check names them too.
inline constexpr std::string_view kRasConnNameValue = "RASConnName";
inline constexpr std::string_view kRasActiveValue = "RASActive";
inline constexpr std::string_view kRasPasswordValue = "RASPassword";
inline constexpr std::string_view kRasUserNameValue = "RASUserName";
inline constexpr std::string_view kRasUseDefaultValue = "RASUseDefault";
inline constexpr std::string_view kRasTimeoutValue = "RASTimeout";
inline constexpr std::string_view kRasKeepAliveValue = "RASKeepAlive";

constexpr std::uint32_t kDefaultHangUpSeconds = 600;

class DialingSettings final : public PageSettings {
public:
    /// Sets the defaults, then loads "\RAS"; a missing key shows message 104.
    DialingSettings();
    /// Sets the defaults and reads "\RAS" into the fields, noting in `report` what could not be
    /// read. Shows nothing.
    explicit DialingSettings(LoadReport* report);

    /// Clears the seconds unless hanging up is on, then writes "RASKeepAlive", "RASTimeout",
    /// "RASActive", "RASUseDefault", "RASConnName", "RASUserName", "RASPassword". True when the
    /// key opened, every write succeeded and the key closed. Shows nothing.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;

    /// A stored timeout of 0 clears the hang-up flag, so that the hang-up check box shows
    /// unticked; the page does this whenever it is shown.
    void ApplyStoredTimeout();

    std::string connectionName;
    std::uint32_t connectUsingRas = 0;
    std::string password;
    std::string userName;
    /// Written, never read back.
    std::uint32_t useDefaultAccount = 0;
    /// 0 means no hang-up.
    std::uint32_t hangUpSeconds = kDefaultHangUpSeconds;
    /// Not stored: off exactly when the stored seconds are 0 (the page decides when shown).
    std::uint32_t hangUpAfterTimeout = 1;
    std::uint32_t keepConnectionOpen = 0;

private:
    void Load(LoadReport* report);
};

/// The list's prefix search: the first item that begins with `name` (letter case ignored, for
/// the letters of Windows-1252 as for A to Z), searched from the second item on and wrapping
/// around to the first; -1 when none matches. Items and name are stored text.
int FindConnectionItem(const std::vector<std::string>& items, std::string_view name);

/// "The RAS/DUN Connection "NAME" no longer exists.", cut to 511 characters as the product's
/// 512-byte buffer does.
std::string NoLongerExistsMessage(std::string_view name);

/// The seconds field takes any whole number of 32 bits; it is stored as "RASTimeout" as it is.
constexpr FieldRange<std::int32_t> kHangUpSecondsRange{INT32_MIN, INT32_MAX};

/// What the connection list holds once the page filled it.
struct ConnectionList {
    /// The dial-up library is installed: the list holds the phone book's entries, else only the
    /// text that says it is not.
    bool holdsEntries = false;
    /// The phone book was listed.
    bool phoneBookListed = false;

    /// Whether the list's text is taken as the connection name: neither the "not installed" text
    /// nor the empty list of a phone book that could not be listed replaces the stored name.
    bool TextIsConnectionName() const { return holdsEntries && phoneBookListed; }
};

/// Which entry the connection list selects when the page is shown.
struct ConnectionChoice {
    /// -1: none.
    int index = -1;
    /// Connecting is switched off (in the page, until it is saved).
    bool switchOff = false;
    /// NoLongerExistsMessage, shown once the entry is selected; empty when nothing is said.
    std::string message;

    bool operator==(const ConnectionChoice&) const = default;
};

/// Without the dial-up library the list's only item (its text) is selected and connecting is
/// switched off. Otherwise the stored name is searched for (FindConnectionItem): when it is not
/// found while connecting is on, connecting is switched off, the first entry selected (none in an
/// empty list) and the connection said to no longer exist; else the entry found is selected.
ConnectionChoice ChooseConnection(const ConnectionList& list, const std::vector<std::string>& items,
                                  std::string_view connectionName, bool connecting);

/// Which of the page's controls to enable or disable; an empty one keeps its state.
struct DialingEnables {
    std::optional<bool> connect;
    std::optional<bool> connectionList;
    std::optional<bool> seconds;
    std::optional<bool> keepOpen;
    std::optional<bool> useDefault;
    std::optional<bool> hangUp;
    std::optional<bool> test;
    std::optional<bool> userName;
    std::optional<bool> password;

    bool operator==(const DialingEnables&) const = default;
};

/// The enabling rules when the page is shown, from the settings after ApplyStoredTimeout and
/// whether the dial-up library is installed (without it "Connect using RAS" stays off).
DialingEnables ActivationEnables(const DialingSettings& settings, bool dialUpInstalled);
/// After "Connect using RAS" is clicked, from the new state of the three check boxes.
DialingEnables ConnectClickedEnables(bool connect, bool hangUpTicked, bool useDefaultTicked);
/// After "Hang up after (seconds):" is clicked: the seconds while ticked, else keeping open.
DialingEnables HangUpClickedEnables(bool hangUpTicked);
/// After "Use default Username and Password" is clicked: the account fields while unticked.
DialingEnables UseDefaultClickedEnables(bool useDefaultTicked);

} // namespace admin
