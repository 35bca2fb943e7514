#pragma once
// `norvo check`: the stored configuration against this machine as it is now. Reads the settings
// through the pages' own settings objects (without their side effects: nothing is shown, no folder
// is created, nothing is written) and reports every problem found.

#include <string>
#include <vector>

namespace check {

enum class Severity { Error, Warning };

struct Problem {
    Severity severity = Severity::Error;
    /// The subkey below the configuration root ("Cache", "Resources\Security"); "(root)" for the
    /// root's values and "Gateway" for the gateway program itself.
    std::string key;
    /// The value name (stored text, Windows-1252).
    std::string value;
    /// What is wrong, and what to do about it (UTF-8; stored text in them already converted).
    std::string message;
    std::string hint;

    bool operator==(const Problem&) const = default;
};

struct CheckOptions {
    /// Look names up (servers of the fixed-server kinds, the master proxy), bounded by
    /// kLookupDeadline in all.
    bool network = true;
    /// Where the store lives, for telling whether it changed after the gateway started; empty
    /// skips that.
    std::string storePath;
};

/// Checks the configuration in the current registry. The problems come in the order of the
/// checks: store, resources, allowed connections, web cache, logging, internet connection, gateway.
std::vector<Problem> CheckConfiguration(const CheckOptions& options);

bool HasError(const std::vector<Problem>& problems);

/// "error: KEY VALUE: MESSAGE; HINT" (or "warning: ..."), the key and value for a terminal.
std::string ProblemLine(const Problem& problem);
/// One JSON array of objects with "severity", "key", "value", "message" and "hint"; "[]" for none.
std::string ProblemsJson(const std::vector<Problem>& problems);

} // namespace check
