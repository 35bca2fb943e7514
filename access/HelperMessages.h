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
// %2: the most characters the export reads of the variable, or stores of the text.
inline constexpr std::string_view kRefusedTooLong = "%1: the text is longer than %2 characters. Nothing was changed.";
// %2: the ranges given, %3 (the second text) the common ranges SECURITY adds, %4 their sum.
inline constexpr std::string_view kRefusedTooManyRanges =
    "%1: %2 ranges; a group holds at most 256. Nothing was changed.";
inline constexpr std::string_view kRefusedTooManyRangesWithCommon =
    "%1: %2 ranges and %3 common ranges of SECURITY make %4; a group holds at most 256. Nothing was changed.";
inline constexpr std::string_view kRefusedRangeListFull =
    "%1: the list holds 256 ranges, the most a group holds. The line was not added.";
// %2: the mappings given, %3 the bytes they take, %4 how many of them fit.
inline constexpr std::string_view kRefusedMappingsDoNotFit =
    "%1: %2 mappings take %3 bytes, and the stored list holds 4096: the first %4 of them fit. Nothing was "
    "changed.";
inline constexpr std::string_view kRefusedMappingListFull =
    "%1: the list is full: the stored list holds 4096 bytes. The line was not added.";

// The settings store. %1 names the export, %2 the store's file, %3 the cause.
inline constexpr std::string_view kConfigurationNotInstalled =
    "%1: the gateway's configuration is not installed: the settings store %2 has no key "
    "HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0. Open the administration sheet once to install it "
    "(norvo control, or Norvo Gateway in the Control Panel). Nothing was changed.";
inline constexpr std::string_view kStoreNotRead =
    "%1: the settings store %2 could not be read (%3). Nothing was changed.";
inline constexpr std::string_view kStoreNotWritten =
    "%1: the settings store %2 could not be written (%3). Nothing was changed.";

// An account name the store's text cannot hold; %1 the name ('?' for such characters), %2 why.
inline constexpr std::string_view kAccountNameLeftOut = "LOCALUSERLIST: the account name %1 is left out: %2.";

} // namespace hlp
