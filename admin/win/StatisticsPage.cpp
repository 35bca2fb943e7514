// Statistics: the page's dialog template is shown; its controls are not wired to the settings yet, so
// Apply writes the values as they were loaded.

#include "admin/win/WinSheetPage.h"

namespace admin::win {
namespace {

void ToControls(HWND, SheetSettings&) {}
void FromControls(HWND, SheetSettings&) {}

} // namespace

const PageFunctions kStatisticsPage = {ToControls, FromControls, nullptr};

} // namespace admin::win
