#pragma once
// The library's message boxes: no owner window, an OK button.

#include "platform/Presenter.h"

#include <string>
#include <string_view>

namespace hlp {

/// A message with the library's title "Norvo Tamble".
void ShowHelperMessage(std::string_view text, platform::Icon icon = platform::Icon::None);
/// A message with a title of its own.
void ShowTitledMessage(std::string_view title, std::string_view text);

/// Shows why the script's input was refused, with the library's title. Returns 1, the result of an
/// export that refused its input and changed nothing (as a refused duplicate user has always been).
int RefuseInput(std::string_view text);

/// A value as a refusal quotes it: in double quotes, on one line (backslash, CR, LF and the other
/// control characters written \\, \r, \n and \xHH, as `norvo call` reads and writes them), cut
/// after kQuotedLength characters with "...".
std::string QuotedValue(std::string_view text);
constexpr std::size_t kQuotedLength = 60;

// Refusals of the script's input. %1 names the keyword (or the export), %2 the quoted value or line.
inline constexpr std::string_view kRefusedNumber = "%1: %2 is not a number from %3 to %4. Nothing was changed.";
inline constexpr std::string_view kRefusedNumberOrNone =
    "%1: %2 is not a number from %3 to %4, nor -1 (no value). Nothing was changed.";
inline constexpr std::string_view kRefusedAddress = "%1: %2 is not an address such as 10.0.0.1. Nothing was changed.";
inline constexpr std::string_view kRefusedRangeLine =
    "%1: the line %2 is not a range such as 10.0.0.1 to 10.0.0.9. Nothing was changed.";
inline constexpr std::string_view kRefusedControl = "%1: %2 holds a control character. Nothing was changed.";
inline constexpr std::string_view kRefusedLineControl =
    "%1: the line %2 holds a control character. Nothing was changed.";
inline constexpr std::string_view kRefusedPort = "%1: %2 is not a port from 1 to 65535. Nothing was changed.";
inline constexpr std::string_view kRefusedLinePort =
    "%1: the line %2 does not end in a port from 1 to 65535. Nothing was changed.";
inline constexpr std::string_view kRefusedEmptyUser = "LOCALUSER: the user name is empty. Nothing was changed.";

} // namespace hlp
