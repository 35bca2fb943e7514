#pragma once
// The optional URL filter plug-in "tyrsieve.dll" (libtyrsieve.so in the application's own
// library folder, never found through a search path). Its one export, `FilterConfig`, takes the
// plug-in's registry key below the local machine hive and shows the plug-in's own configuration.

#include <string>
#include <string_view>

namespace admin {

inline constexpr std::string_view kUrlFilterLibrary = "tyrsieve.dll";
inline constexpr const char* kUrlFilterExport = "FilterConfig";

/// The plug-in's export: one zero-terminated key path; its result is not used.
using FilterConfigFunction = int (*)(const char* keyPath);

/// "Software\Norvo\Gateway\3.0\UrlSieve": the product key, its version and "UrlSieve".
std::string UrlFilterKeyPath();

/// Whether the plug-in library loads; it is unloaded again at once.
bool UrlFilterPresent();

/// Loads the plug-in and calls `FilterConfig` with the key path, showing a message when the
/// library does not load or lacks the export. The library is unloaded when the call returns.
void ConfigureUrlFilter();

} // namespace admin
