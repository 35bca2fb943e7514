#pragma once
// The Resources page's settings: the protocol services, stored as "Default Group" and
// "Resources" under "\Resources", and the rules of the page's editor that need no window.

#include "settings/FieldValidation.h"
#include "settings/PageSettings.h"
#include "store/ProtocolKind.h"
#include "store/ResourceList.h"

#include <optional>
#include <string>
#include <string_view>

namespace admin {

class ResourcesSettings final : public PageSettings {
public:
    /// Loads "Resources" (the four default services when "\Resources" is missing).
    ResourcesSettings();
    /// The same load, telling `note` what it found stored (for `norvo check`).
    explicit ResourcesSettings(store::ResourceLoadNote* note);

    /// Writes the records to "Default Group", then to "Resources"; true when both were written.
    /// Works on the records as they are, so it needs no list on screen.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;

    store::ResourceList list;
};

inline constexpr std::string_view kResourcesValue = "Resources";
inline constexpr std::string_view kDefaultGroupValue = "Default Group";

/// The editor's spin ranges: the time-out in seconds and the two ports.
constexpr FieldRange<int> kTimeoutSpinRange{0, 3600};
constexpr FieldRange<int> kPortSpinRange{0, 32767};

/// What the editor shows for a kind when it is chosen.
struct ProtocolDefaults {
    std::string shortName;     // text 7010
    std::string suggestedPort; // text 7011
    std::int32_t timeoutSeconds = 0;
    /// What the port fields get: the short name for the kinds whose ports go by name, else the
    /// suggested port in decimal.
    std::string portText;
    /// The destination is any server: the To server reads "Any allowed" and is locked.
    bool anyServer = false;
};

/// The editor's values for `kind`. Kind 13 has none of its own in the kind table; the editor
/// shows it as the bridge it is: "N/A", port 0, time-out 300. A code outside 0 to 17 reads as
/// the TCP bridge.
ProtocolDefaults DefaultsForKind(std::int32_t kind);

/// The editor's three texts that choosing a kind may replace, as its fields show them (UTF-8).
struct EditorTexts {
    std::string fromPort;
    std::string toServer;
    std::string toPort;
};

/// What the editor shows once a kind is chosen.
struct EditorState {
    /// The time-out, short name and suggested port the kind shows.
    ProtocolDefaults defaults;
    /// The texts the fields get; an empty one keeps its text.
    std::optional<std::string> fromPort;
    std::optional<std::string> toServer;
    std::optional<std::string> toPort;
    /// The To server and To port fields are read-only and the To port spin disabled.
    bool toLocked = false;
    /// The URL filter button's caption and visibility, set only while the plug-in is present
    /// (without it the button never shows); and whether it is enabled.
    std::optional<std::string> filterCaption;
    std::optional<bool> filterVisible;
    bool filterEnabled = false;
};

/// The editor after `kind` is chosen: the kind's defaults; a port field that is empty, or both
/// when the To server is, gets the kind's port text; a kind relaying to any server locks the To
/// server to "Any allowed" and sets both ports, and another kind empties a To server reading
/// "Any allowed" and sets both ports too. The URL filter button belongs to the WWW proxy (0).
EditorState EditorStateFor(std::int32_t kind, const EditorTexts& texts, bool pluginPresent);

/// The kind the editor stands for: the selector's choice (its index is the kind), else the kind
/// held beside an empty selector (-1: none).
std::int32_t EditorKind(int selectorIndex, std::int32_t heldKind);
/// The kind ">" stores: the editor's, or the TCP bridge (9) when it stands for none.
std::int32_t KindToAdd(std::int32_t editorKind);

/// Where "<" puts the kind of the row it takes back.
struct TakenBackKind {
    /// The selector's entry; -1 leaves the selector empty.
    int selectorIndex = -1;
    /// A kind the selector cannot show (17, or one unknown), held so that ">" stores it as it
    /// was; -1 when the selector shows the kind.
    std::int32_t heldKind = -1;

    bool operator==(const TakenBackKind&) const = default;
};
TakenBackKind TakeBackKind(std::int32_t kind);

/// The URL filter's button configures the plug-in for the WWW proxy (0) only.
bool UrlFilterKind(std::int32_t kind);

/// The kinds 1 to 5 show their short name in the port fields instead of a number.
bool PortsShownByName(std::int32_t kind);
/// The kinds that relay to one fixed server need a server name without spaces.
bool NeedsServerName(std::int32_t kind);
/// A To server of at least two characters (stored text, one byte a character): ">" takes no
/// shorter one, and the check reports a stored one as no server name.
bool ServerTextLongEnough(std::string_view hostText);
/// A server name with a blank names no server: ">" refuses one for the kinds that need a server
/// name, and the check reports a stored one (and a master proxy with a blank).
bool ServerNameHasBlank(std::string_view hostText);
/// ">" refuses the To server with `resources::kNeedServerName` and adds nothing.
bool ServerNameRefused(std::int32_t kind, std::string_view hostText);
/// ">" is enabled exactly when a From port is typed, the To server is long enough and a To port
/// is typed. The texts are stored text, one byte a character.
bool AddEnabled(std::string_view fromText, std::string_view hostText, std::string_view toText);

/// The editor's texts and time-out as ">" leaves them once it added the service: all empty, the
/// time-out 0 (and ">" disabled, as AddEnabled has it for empty texts).
struct EditorContents {
    EditorTexts texts;
    std::int32_t timeoutSeconds = 0;
};
EditorContents EditorAfterAdd();

/// "<" is enabled exactly when a row of the list is selected (`selectedRow` -1: none).
bool TakeBackEnabled(int selectedRow);

} // namespace admin
