#pragma once
// The `norvo` command's subcommands. Each takes the words after its name (global options such
// as --registry already removed) and returns the process exit status.

#include <string>
#include <string_view>
#include <vector>

namespace hosts {

using Args = std::vector<std::string>;

/// Exit status for usage errors.
constexpr int kUsageError = 2;

/// Prints "norvo: MESSAGE" to stderr and returns kUsageError.
int UsageError(const std::string& message);
/// Prints "norvo: MESSAGE" to stderr and returns 1.
int Failure(const std::string& message);
/// A message of the product on one line: its line breaks become blanks.
std::string OneLine(std::string_view text);

int RunRegCommand(const Args& args);
int RunCacheCommand(const Args& args);
int RunServiceCommand(const Args& args);
int RunGatewayCommand(const Args& args);
int RunControlCommand(const Args& args);
int RunIsmCommand(const Args& args);
int RunCallCommand(const Args& args);

/// Prints what `command` does and takes to stdout; false for an unknown command.
bool PrintCommandHelp(std::string_view command);

} // namespace hosts
