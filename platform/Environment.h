#pragma once
// The process environment, which the command-line hosts use to hand settings to the libraries
// they load (each library keeps state of its own).

#include <string>

namespace platform {

/// Sets `name` to `value` for this process and the programs it starts.
void SetEnvironment(const char* name, const std::string& value);

} // namespace platform
