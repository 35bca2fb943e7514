/*
 * Holds one host name string shared by reference across the process, and queries the platform for
 * the current name.
 */
#include "settings/LocalHostName.h"

#include "platform/Network.h"

namespace admin {

std::string& LocalHostName() {
    static std::string name;
    return name;
}

std::string QueryLocalHostName() {
    std::string name;
    return platform::LocalHostName(&name) ? name : std::string();
}

std::string QueryComputerName() {
    return QueryLocalHostName();
}

} // namespace admin
