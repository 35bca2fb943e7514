/*
 * Looks up the text of a numbered message in a table fixed at compile time. LoadMessage searches
 * the table by halves, which works only while its entries stay in ascending order of number; one
 * out of place could make itself or others unfindable. The texts come back as they stand, with
 * placeholders such as %1, %s or %lu still in them, so filling them in is left to the caller. The
 * views point into string literals and stay valid for the whole run.
 */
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
    {101, "&About Norvo Gateway Server..."},
    {102, "Norvo Gateway Server Properties"},
    {104, "Error reading Registry value"},
    {105, "Error closing Registry key"},
    {106, "Cannot connect to Norvo Gateway Server.\nMake sure that the service is started\n"
          "and that you have security rights to connect."},
    {107, "Configure Norvo Gateway Server."},
    {108, "Cache directory does not exist and could be not created."},
    {112, "Norvo Gateway Server was *NOT* started successfully."},
    {113, "Norvo Gateway Server was started successfully."},
    {114, "Norvo Gateway Server was *NOT* stopped successfully."},
    {115, "Norvo Gateway Server was stopped successfully."},
    {116, "Error creating Registry keys. Exiting."},
    {117, "Error setting original Registry keys. Exiting."},
    {118, "CreateService call failed. Exiting."},
    {119, "Error setting event message file. Exiting."},
    {120, "Error setting supported types. Exiting."},
    {126, "Expiration process failed to start! Make sure that the service is started, and that you have "
          "security rights to connect."},
    {127, "Expiration process started.  Please check Event Viewer Application Log or Norvo LogWindow for stats."},
    {128, "The protocol %1 doesn't have an assigned number."},
    {133, "Proceed with cache refresh?\n\nIt could be a lengthy process..."},
    {134, "Refresh started"},
    {135, "Cannot (re)create cache file \"%s\"."},
    {136, "Cannot open file %s from the cache."},
    {137, "Added %1"},
    {138, "Refresh End"},
    {139, "Refreshing tree"},
    {141, "Can't read cache... Please check the cache path."},
    {142, "Can't alloc memory for site array."},
    {144, "Ready..."},
    {148, "Loading the Cache Information."},
    {149, "This will stop the current Cache refresh,\nresulting in incomplete cache information.\n\n"
          "Do you want to cancel the Refresh?"},
    {150, "The current Cache refresh will be lost. Please refresh later."},
    {kIdRefreshInterrupted, "Refresh Operation Interupted."},
    {153, "%lu KB"},
    {154, "%lu KB Free on %c:"},
    {155, "Unavailable"},
    {157, "The port %1 is already in use. Please choose a diferent port."},
    {158, "Please restart Norvo Gateway Server for the changes to be applied.\r\n\r\n"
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
