#include "platform/Environment.h"

#include <cstdlib>

namespace platform {

void SetEnvironment(const char* name, const std::string& value) {
    // The runtime's copy and the system's both: libraries read it through either.
    std::string entry = std::string(name) + "=" + value;
    _putenv(entry.c_str());
}

} // namespace platform
