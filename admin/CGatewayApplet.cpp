#include "admin/CGatewayApplet.h"

#include "admin/RunSheet.h"
#include "admin/ZeltaExports.h"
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
    PutLe32(info, 0, zelta::kNewCplInfoSize);
    PutLe32(info, zelta::kNewCplInfoFlags, 0);
    PutLe32(info, zelta::kNewCplInfoHelpContext, 0);
    PutLe32(info, zelta::kNewCplInfoAppletData, 0);
    PutLe32(info, zelta::kNewCplInfoIcon, kAppletIcon);
    PutFieldText(info, zelta::kNewCplInfoName, zelta::kNewCplInfoNameChars, kAppletName);
    std::string text(resources::LoadMessage(resources::kIdAppletInfo));
    PutFieldText(info, zelta::kNewCplInfoInfo, zelta::kNewCplInfoInfoChars, text.c_str());
    PutFieldText(info, zelta::kNewCplInfoHelpFile, zelta::kNewCplInfoHelpFileChars, kAppletHelpFile);
    return 0;
}

} // namespace admin
