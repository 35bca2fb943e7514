// The build of `norvo` with the sheet: every subcommand, and a settings store chosen by path.

#include "hosts/Command.h"

namespace hosts {

bool CommandInThisBuild(std::string_view) {
    return true;
}

bool StoreOptionInThisBuild() {
    return true;
}

} // namespace hosts
