#pragma once
// The `norvo` command's subcommands. Each takes the words after its name (global options such
// as --registry already removed) and returns the process exit status.

#include "platform/TerminalText.h"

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
/// Hands the command's store to the libraries it loads by name (they keep a store of their own)
/// through NORVO_REGISTRY, when a store was given. Without one they find the same default store
/// themselves, and with it the per-user default folders.
void HandStoreToLibraries();

/// Flushes standard output. When anything written to it was lost (a full disk, a closed pipe),
/// prints "norvo: cannot write to standard output" once and returns false.
bool FlushOutput();

/// A message of the product on one line: its line breaks become blanks.
std::string OneLine(std::string_view text);

/// When no display can show the sheet (none is named, or the one named does not answer), says so in
/// one line on stderr and returns the folder the pages are drawn into instead; empty otherwise.
std::string PagesFolderWithoutDisplay();

// Text from a file, the settings store or the gateway is printed through this, one item (a name, a
// path, a value) at a time, or a whole text of lines with TerminalLayout::Lines.
using platform::TerminalLayout;
using platform::TerminalText;

int RunRegCommand(const Args& args);
int RunCacheCommand(const Args& args);
int RunServiceCommand(const Args& args);
int RunGatewayCommand(const Args& args);
int RunControlCommand(const Args& args);
int RunIsmCommand(const Args& args);
int RunCallCommand(const Args& args);
int RunCheckCommand(const Args& args);
int RunHistoryCommand(const Args& args);

/// `norvo service start` runs the check first, without name lookups, and prints its problems on
/// stderr; it starts the gateway whatever they are.
void WarnBeforeStart();

/// Prints what `command` does and takes to stdout; false for an unknown command or one this build
/// does not carry.
bool PrintCommandHelp(std::string_view command);

/// Whether this build of `norvo` carries `command`: the Windows build lacks those that need the
/// sheet, the console's entry points or the check's machine probes.
bool CommandInThisBuild(std::string_view command);
/// Whether this build takes --registry PATH: the Windows build keeps the settings in the registry.
bool StoreOptionInThisBuild();

} // namespace hosts
