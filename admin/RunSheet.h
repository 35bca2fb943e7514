#pragma once
// Building and running the sheet: the one function that a Control Panel double-click, the
// console's "configure" and the screenshot mode all come through.

#include <string>

class QString;

namespace admin {

class CAdminSheet;

/// Builds a CAdminSheet and runs it modally (or, in screenshot mode, writes the pictures of its
/// pages and cancels it), then destroys it. Makes Qt's application object first when the host has
/// none. Returns the sheet's result (-1 when it had no pages, or when no display is available
/// outside screenshot mode: then nothing is shown and a line on stderr says why).
int RunAdminSheet();

/// Sets (or, with an empty text, ends) screenshot mode for the following runs.
void SetScreenshotDirectory(const std::string& directory);

/// Shows the sheet, activates each page in order and writes DIR/<n>-<page>.png for each; true
/// when every picture was written. Leaves the sheet shown. Starts no cache refresh, nor allows
/// one afterwards: the Web Cache page's picture shows the cache as it is.
bool WritePagePictures(CAdminSheet& sheet, const QString& directory);

} // namespace admin
