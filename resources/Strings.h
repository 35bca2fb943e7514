#pragma once
// The string table: every numbered message of the system, and the fixed texts it shows
// without a number, each exactly as the product has always shown it (typos included: peers,
// scripts and users' notes may rely on them).

#include <string_view>

namespace resources {

/// Message `id` of the table, or an empty text when the table has no such message.
std::string_view LoadMessage(int id);

// The platform's field-validation messages, numbered as in its own table.
constexpr int kIdParseInt = 61712;      // "Please enter an integer."
constexpr int kIdParseIntRange = 61714; // "Please enter an integer between %1 and %2."
constexpr int kIdParseByte = 61718;     // "Please enter an integer between 0 and 255."
constexpr int kIdParseUInt = 61719;     // "Please enter a positive integer."

// The numbered messages, each named once: the number is the one the product has always shown.
constexpr int kIdAboutItem = 101;              // "&About Norvo Gateway Server..."
constexpr int kIdSheetCaption = 102;           // "Norvo Gateway Server Properties"
constexpr int kIdReadFailed = 104;             // "Error reading Registry value"
constexpr int kIdCloseFailed = 105;            // "Error closing Registry key"
constexpr int kIdCannotConnect = 106;          // "Cannot connect to Norvo Gateway Server.\nMake sure that t..."
constexpr int kIdAppletInfo = 107;             // "Configure Norvo Gateway Server."
constexpr int kIdDirectoryFailed = 108;        // "Cache directory does not exist and could be not created."
constexpr int kIdNotStarted = 112;             // "Norvo Gateway Server was *NOT* started successfully."
constexpr int kIdStarted = 113;                // "Norvo Gateway Server was started successfully."
constexpr int kIdNotStopped = 114;             // "Norvo Gateway Server was *NOT* stopped successfully."
constexpr int kIdStopped = 115;                // "Norvo Gateway Server was stopped successfully."
constexpr int kIdCreateKeysFailed = 116;       // "Error creating Registry keys. Exiting."
constexpr int kIdSaveDefaultsFailed = 117;     // "Error setting original Registry keys. Exiting."
constexpr int kIdCreateServiceFailed = 118;    // "CreateService call failed. Exiting."
constexpr int kIdEventMessageFileFailed = 119; // "Error setting event message file. Exiting."
constexpr int kIdTypesSupportedFailed = 120;   // "Error setting supported types. Exiting."
constexpr int kIdExpireFailed = 126;           // "Expiration process failed to start! Make sure that the se..."
constexpr int kIdExpireStarted = 127;          // "Expiration process started.  Please check Event Viewer Ap..."
constexpr int kIdNoAssignedNumber = 128;       // "The protocol %1 doesn't have an assigned number."
constexpr int kIdAskRefresh = 133;             // "Proceed with cache refresh?\n\nIt could be a lengthy proc..."
constexpr int kIdRefreshStarted = 134;         // "Refresh started"
constexpr int kIdCannotCreateIndex = 135;      // "Cannot (re)create cache file \"%s\"."
constexpr int kIdCannotOpenCacheFile = 136;    // "Cannot open file %s from the cache."
constexpr int kIdRefreshAdded = 137;           // "Added %1"
constexpr int kIdRefreshEnd = 138;             // "Refresh End"
constexpr int kIdRefreshingTree = 139;         // "Refreshing tree"
constexpr int kIdCannotReadCache = 141;        // "Can't read cache... Please check the cache path."
constexpr int kIdNoSiteArray = 142;            // "Can't alloc memory for site array."
constexpr int kIdReady = 144;                  // "Ready..."
constexpr int kIdLoadingCache = 148;           // "Loading the Cache Information."
constexpr int kIdCancelRefresh = 149;          // "This will stop the current Cache refresh,\nresulting in i..."
constexpr int kIdRefreshLost = 150;            // "The current Cache refresh will be lost. Please refresh la..."
constexpr int kIdRefreshInterrupted = 151;     // "Refresh Operation Interupted."
constexpr int kIdKilobytes = 153;              // "%lu KB"
constexpr int kIdFreeSpace = 154;              // "%lu KB Free on %c:"
constexpr int kIdUnavailable = 155;            // "Unavailable"
constexpr int kIdPortInUse = 157;              // "The port %1 is already in use. Please choose a diferent p..."
constexpr int kIdRestartNotice = 158;          // "Please restart Norvo Gateway Server for the changes to be..."

// Fixed texts without a number.
inline constexpr std::string_view kApplicationTitle = "Norvo Gateway Server";
inline constexpr std::string_view kHelperTitle = "Norvo Tamble";
inline constexpr std::string_view kKeyClass = "Norvo Gateway Global Data";
inline constexpr std::string_view kAnyAllowed = "Any allowed";
inline constexpr std::string_view kDefaultGroup = "Default Group";
inline constexpr std::string_view kNeverDisplay = "Never display this message.";
inline constexpr std::string_view kNeedServerName = "You must supply a valid server name.";
inline constexpr std::string_view kUrlSieveFailedToLoad = "UrlSieve Plugin failed to load!";
inline constexpr std::string_view kUrlSieveFailedToInitialize = "UrlSieve Plugin failed to initialize correctly.";
inline constexpr std::string_view kDialSucceeded =
    "Dial has succeded.\r\rNow try to reach a server on the internet.\rYou can do this by using a Web Browser, or "
    "the Ping command.\r\rWhen you are ready to hangup the connection,\rpress the OK button.";

// Captions and titles the sheet sets at run time.
inline constexpr std::string_view kStartCaption = "Start";
inline constexpr std::string_view kStopCaption = "Stop";
// The Resources page's button for a filter plug-in: on the World Wide Web kind, and on the others.
inline constexpr std::string_view kUrlFilterCaption = "UrlSieve...";
inline constexpr std::string_view kUrlFilterOtherCaption = "Properties...";
inline constexpr std::string_view kPickCacheFolderTitle = "Select the Cache Directory ";
// The cache tree's root item.
inline constexpr std::string_view kCacheRootText = "Cache Root";

// What the busy box says while the work behind it runs.
inline constexpr std::string_view kStartingServer = "Starting Norvo Gateway Server...";
inline constexpr std::string_view kStoppingServer = "Stopping Norvo Gateway Server...";
inline constexpr std::string_view kDialing = "Dialing...";
inline constexpr std::string_view kHangingUp = "Hanging up...";
// A failed test dial whose error the dial-up library has no text for; %1: the error number.
inline constexpr std::string_view kDialFailed = "Dial failed with error %1.";

// Our own texts for limits the stored formats set.
inline constexpr std::string_view kServerNameTooLong = "The server name is too long: at most 255 characters.";
inline constexpr std::string_view kResourceListFull =
    "The resource list is full: the gateway reads at most 256 resources in 4096 bytes. Remove one first.";
inline constexpr std::string_view kRangeListFull =
    "The list is full: a group holds at most 256 address ranges. Remove one first.";
inline constexpr std::string_view kRangeOutOfOrder = "The From address must not be above the To address.";
// What a cache refresh leaves out of the index, added to its last status ("1 entry", "2 entries").
inline constexpr std::string_view kCacheEntriesSkipped =
    "%1 skipped: a control character in the name or the first line";
// Why the cache index could not be written, added to message 135: %1 is the cause.
inline constexpr std::string_view kCacheIndexCause = "Cause: %1.";
inline constexpr std::string_view kCacheNoSpace = "no space left on the device";
// A load or refresh that could not start: the system gave no thread for it.
inline constexpr std::string_view kCacheJobNotStarted =
    "The cache cannot be read now: the system has no thread to spare for it. Close other programs and try again.";
// The status of a load that found no index to read (a new cache, or one never refreshed).
inline constexpr std::string_view kCacheNoIndex = "No cache index to load: a refresh builds one.";
// The sheet's own texts about its settings store. %1: the store's file; in the question, the pages.
inline constexpr std::string_view kStoreReadOnly =
    "The settings store %1 cannot be written. Changes made here will not be saved.";
inline constexpr std::string_view kStoreNotSaved =
    "The settings store %1 could not be written. The changes were not saved.";
// The same, when the store named a cause the user can act on; %2: the cause.
inline constexpr std::string_view kStoreNotSavedBecause =
    "The settings store %1 could not be written: %2. The changes were not saved.";
// What a failed page's write adds to the message about the store; %1: the page.
inline constexpr std::string_view kPageNotWritten = "writing the page %1 failed";
// The same message where the pages before it stayed written (a store without transactions).
inline constexpr std::string_view kStoreNotSavedFromPage =
    "The settings store %1 could not be written: %2. The pages before it were saved; its changes and those of "
    "the pages after it were not.";
// %1: the store's file; %2: why it cannot be read.
inline constexpr std::string_view kStoreUnreadable =
    "The settings store %1 cannot be read: %2. The settings cannot be shown; nothing was changed.";
// %1: the store's file; %2: the configuration's root key.
inline constexpr std::string_view kConfigNotInstalled =
    "The gateway's configuration is not installed in the settings store %1: its key %2 is missing. "
    "Close this window and open it again to install it with its default settings. The changes were not saved.";
inline constexpr std::string_view kChangedByAnotherProgram =
    "Another program changed settings on these pages while they were open: %1.\n\n"
    "Yes overwrites its changes with yours. No keeps its changes and saves the rest of yours.";
// The script library's own texts for the same kind of limit (shown with kHelperTitle).
inline constexpr std::string_view kHelperListFull = "The list is full: at most %1 characters. The line was not added.";
inline constexpr std::string_view kHelperUserNameTooLong = "The user name is too long: at most 63 characters.";
inline constexpr std::string_view kHelperPasswordTooLong = "The password is too long: at most 31 characters.";
inline constexpr std::string_view kHelperUserListFull =
    "The list of mail users is full: the gateway reads at most 4096 bytes of it. The user was not added.";

} // namespace resources
