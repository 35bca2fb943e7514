/*
 * Sets a variable for the whole process, replacing an earlier value.
 */
#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

void SetEnvironment(const char* name, const std::string& value) {
    setenv(name, value.c_str(), 1);
}

} // namespace platform
