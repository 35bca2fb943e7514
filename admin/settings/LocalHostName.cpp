#include "admin/settings/LocalHostName.h"

#include <unistd.h>

namespace admin {

std::string& LocalHostName() {
    static std::string name;
    return name;
}

std::string QueryLocalHostName() {
    char buffer[1024] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0)
        return {};
    return buffer;
}

std::string QueryComputerName() {
    return QueryLocalHostName();
}

} // namespace admin
