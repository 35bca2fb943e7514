#include "resources/Strings.h"

#include <algorithm>
#include <iterator>

namespace resources {
namespace {

// Entries numbered by a kId constant must sit at the place of its value: kIdRefreshInterrupted is
// 151, so its entry stands between 150 and 153.
struct Entry {
    int id;
    std::string_view text;
};

// Sorted by number.
constexpr Entry kTable[] = {
    {kIdAboutItem, "&About Norvo Gateway Server..."},
    {kIdSheetCaption, "Norvo Gateway Server Properties"},
    {kIdReadFailed, "Error reading Registry value"},
    {kIdCloseFailed, "Error closing Registry key"},
    {kIdCannotConnect, "Cannot connect to Norvo Gateway Server.\nMake sure that the service is started\n"
                       "and that you have security rights to connect."},
    {kIdAppletInfo, "Configure Norvo Gateway Server."},
    {kIdDirectoryFailed, "Cache directory does not exist and could be not created."},
    {kIdNotStarted, "Norvo Gateway Server was *NOT* started successfully."},
    {kIdStarted, "Norvo Gateway Server was started successfully."},
    {kIdNotStopped, "Norvo Gateway Server was *NOT* stopped successfully."},
    {kIdStopped, "Norvo Gateway Server was stopped successfully."},
    {kIdCreateKeysFailed, "Error creating Registry keys. Exiting."},
    {kIdSaveDefaultsFailed, "Error setting original Registry keys. Exiting."},
    {kIdCreateServiceFailed, "CreateService call failed. Exiting."},
    {kIdEventMessageFileFailed, "Error setting event message file. Exiting."},
    {kIdTypesSupportedFailed, "Error setting supported types. Exiting."},
    {kIdExpireFailed, "Expiration process failed to start! Make sure that the service is started, and that you have "
                      "security rights to connect."},
    {kIdExpireStarted,
     "Expiration process started.  Please check Event Viewer Application Log or Norvo LogWindow for stats."},
    {kIdNoAssignedNumber, "The protocol %1 doesn't have an assigned number."},
    {kIdAskRefresh, "Proceed with cache refresh?\n\nIt could be a lengthy process..."},
    {kIdRefreshStarted, "Refresh started"},
    {kIdCannotCreateIndex, "Cannot (re)create cache file \"%s\"."},
    {kIdCannotOpenCacheFile, "Cannot open file %s from the cache."},
    {kIdRefreshAdded, "Added %1"},
    {kIdRefreshEnd, "Refresh End"},
    {kIdRefreshingTree, "Refreshing tree"},
    {kIdCannotReadCache, "Can't read cache... Please check the cache path."},
    {kIdNoSiteArray, "Can't alloc memory for site array."},
    {kIdReady, "Ready..."},
    {kIdLoadingCache, "Loading the Cache Information."},
    {kIdCancelRefresh, "This will stop the current Cache refresh,\nresulting in incomplete cache information.\n\n"
                       "Do you want to cancel the Refresh?"},
    {kIdRefreshLost, "The current Cache refresh will be lost. Please refresh later."},
    {kIdRefreshInterrupted, "Refresh Operation Interupted."},
    {kIdKilobytes, "%lu KB"},
    {kIdFreeSpace, "%lu KB Free on %c:"},
    {kIdUnavailable, "Unavailable"},
    {kIdPortInUse, "The port %1 is already in use. Please choose a diferent port."},
    {kIdRestartNotice, "Please restart Norvo Gateway Server for the changes to be applied.\r\n\r\n"
                       "You can restart the with the Stop and Start button\r\non the General Properties Page."},
    {kIdParseInt, "Please enter an integer."},
    {kIdParseIntRange, "Please enter an integer between %1 and %2."},
    {kIdParseByte, "Please enter an integer between 0 and 255."},
    {kIdParseUInt, "Please enter a positive integer."},
};

} // namespace

std::string_view LoadMessage(int id) {
    // Finds the first entry whose number is not below id; lower_bound passes the entry first and
    // the wanted number second.
    auto it = std::lower_bound(std::begin(kTable), std::end(kTable), id,
                               [](const Entry& e, int wanted) { return e.id < wanted; });
    // The entry found may be a later one: 103 lands on 104 and gives an empty text. A number above
    // 61719 lands on the end, which must be ruled out before it->id is read.
    return it != std::end(kTable) && it->id == id ? it->text : std::string_view();
}

} // namespace resources
