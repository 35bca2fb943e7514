/*
 * Overrides the base applet so that a double click opens the sheet and an inquiry fills the
 * record; both answer 0.
 */
#include "admin/CGatewayApplet.h"

#include "admin/AppletRecord.h"
#include "admin/RunSheet.h"
#include "resources/Strings.h"

#include <string>

namespace admin {

std::int32_t CGatewayApplet::OnDoubleClick(void*, std::intptr_t, std::intptr_t) {
    RunAdminSheet();
    return 0;
}

std::int32_t CGatewayApplet::OnNewInquire(std::intptr_t, std::uint8_t* info) {
    if (info == nullptr)
        return 0;
    std::string text(resources::LoadMessage(resources::kIdAppletInfo));
    // The local string must outlive this call, which reads the text through its c_str pointer.
    FillAppletRecord(info, {kAppletName, text.c_str(), kAppletHelpFile, static_cast<int>(kAppletIcon)});
    return 0;
}

} // namespace admin
