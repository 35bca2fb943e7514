#pragma once
// The names a screen reader reads for controls whose caption does not say what they are (a field
// without a label, one of several fields under one label, a list, a button showing a sign). A
// field with a label is named by its label and needs nothing here. `%1` is filled in where said.

#include <string_view>

namespace resources {

// The Statistics page.
inline constexpr std::string_view kNameStatisticsText = "Gateway statistics";
// The Internet Connection page.
inline constexpr std::string_view kNameHangUpSeconds = "Hang-up delay in seconds";
// The Allowed Connections page; %1: the octet's place, 1 to 4.
inline constexpr std::string_view kNameFromOctet = "From address, octet %1";
inline constexpr std::string_view kNameToOctet = "To address, octet %1";
inline constexpr std::string_view kNameAddRange = "Add the range to the list";
inline constexpr std::string_view kNameTakeBackRange = "Take the selected range back";
inline constexpr std::string_view kNameRangeList = "Allowed address ranges";
// The Logging page.
inline constexpr std::string_view kNameLogFolderBrowse = "Browse for the logfile directory";
inline constexpr std::string_view kNameLogSize = "Log file size in MB";
// The Web Cache page and its cache browser.
inline constexpr std::string_view kNameExpireDays = "Days before files expire";
inline constexpr std::string_view kNameCacheFolderBrowse = "Browse for the cache directory";
inline constexpr std::string_view kNameCacheBrowser = "Cache Browse Display";
inline constexpr std::string_view kNameCacheTree = "Cached sites and documents";
inline constexpr std::string_view kNameFindClear = "Clear the find text";
inline constexpr std::string_view kNameFindClose = "Close find";
// The Resources page.
inline constexpr std::string_view kNameFromServer = "From server";
inline constexpr std::string_view kNameFromPort = "From port";
inline constexpr std::string_view kNameToServer = "To server";
inline constexpr std::string_view kNameToPort = "To port";
inline constexpr std::string_view kNameAddResource = "Add the resource to the list";
inline constexpr std::string_view kNameTakeBackResource = "Take the selected resource back";
// An up-down control's arrows; %1: the name of its field.
inline constexpr std::string_view kNameIncrease = "Increase %1";
inline constexpr std::string_view kNameDecrease = "Decrease %1";
// The boxes' pictures, which show no text of their own.
inline constexpr std::string_view kNameNoticePicture = "Notice";
inline constexpr std::string_view kNameAboutPicture = "Norvo Gateway Server picture";
// A message box's icon, by its kind.
inline constexpr std::string_view kNameInformationIcon = "Information";
inline constexpr std::string_view kNameWarningIcon = "Warning";
inline constexpr std::string_view kNameErrorIcon = "Error";
inline constexpr std::string_view kNameQuestionIcon = "Question";

} // namespace resources
