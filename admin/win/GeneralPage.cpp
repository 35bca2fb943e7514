// General Properties (dialog 100): the timestamp check and the computer's name; the verbose
// logging flag has no visible control and is written back as it was loaded.

#include "admin/win/ResourceIds.h"
#include "admin/win/WinSheetPage.h"

namespace admin::win {
namespace {

void ToControls(HWND page, SheetSettings& settings) {
    SetCheck(page, IDC_GENERAL_TIMESTAMP, settings.general.timestampCheck != 0);
    SetText(page, IDC_GENERAL_SERVERNAME, settings.general.serverName);
    SetText(page, IDC_GENERAL_STARTSTOP, std::string(StartStopCaption(service::QueryGatewayState())));
}

bool FromControls(HWND page, SheetSettings& settings) {
    settings.general.timestampCheck = Checked(page, IDC_GENERAL_TIMESTAMP) ? 1 : 0;
    return true;
}

} // namespace

const PageFunctions kGeneralPage = {ToControls, FromControls, nullptr};

} // namespace admin::win
