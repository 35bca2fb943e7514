#pragma once
// First-run setup: the administration sheet runs it when the configuration root key is missing.
// It creates the key tree, has every page save the defaults it holds, and on Windows NT
// registers the gateway as a service, as an event log source and as a console add-on.
//
// The presence of the root key is the only installation mark. The key tree and the pages' defaults
// are therefore written as one transaction: a setup that fails or is killed there leaves no key
// behind, and the next opening installs again. The registrations that follow are not undone.

#include <string>
#include <string_view>

namespace service {

/// What setup needs of a page: its settings object's save, true when every value was written, and
/// the folders its settings name.
class SettingsPage {
public:
    virtual ~SettingsPage() = default;
    virtual bool SaveSettings() = 0;
    /// Makes the folders the settings name, as the page's load does when its key exists (a
    /// folder that cannot be made shows the page's own message and is no setup failure).
    virtual void MakeFolders() {}
};

/// The seven pages' settings, named after the pages of the sheet.
struct SetupPages {
    SettingsPage& general;
    SettingsPage& statistics;
    SettingsPage& internetConnection;
    SettingsPage& allowedConnections;
    SettingsPage& logging;
    SettingsPage& webCache;
    SettingsPage& resources;
};

// Registration data of the NT steps.
inline constexpr std::string_view kServiceDisplayName = "Norvo Gateway Server";
inline constexpr std::string_view kServiceProgram = "Zelta.exe";
inline constexpr std::string_view kEventSourceKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Zelta";
inline constexpr std::string_view kEventMessageFileValue = "EventMessageFile";
inline constexpr std::string_view kEventMessageFile = "%SystemRoot%\\System32\\Zelta.exe";
inline constexpr std::string_view kTypesSupportedValue = "TypesSupported";
constexpr unsigned kTypesSupported = 7; // error, warning and information
inline constexpr std::string_view kConsoleAddOnKey = "SOFTWARE\\Microsoft\\INetMgr\\Parameters\\AddOnServices";
inline constexpr std::string_view kConsoleAddOnValue = "Norvo Gateway";
inline constexpr std::string_view kConsoleAddOnLibrary = "Zelta.cpl";

/// What the first-run check finds in the store.
enum class Installation {
    Installed,
    /// The store could be read and has no configuration root key: a first run.
    NotInstalled,
    /// The store cannot be opened or read; nothing can be told about the configuration.
    Unreadable,
};

/// Looks for the configuration root key. For an unreadable store `why` gets the cause, in a few
/// words.
Installation FindInstallation(std::string* why);

/// Carries out the setup steps in order and stops at the first failure. Returns 0 when setup is
/// complete, else the number of the message the failure shows (116 to 120): 116 when the keys
/// cannot be made (a store that cannot be written), 117 when a page's defaults or the transaction
/// holding them cannot be stored. Once the defaults are stored, every page makes the folders they
/// name (a page's message 108 is the only one shown here).
int InstallConfiguration(const SetupPages& pages);

/// Runs the setup; on a failure shows its message and ends the process with exit code 1.
void RunFirstTimeSetup(const SetupPages& pages);

} // namespace service
