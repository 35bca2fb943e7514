#pragma once
// The gateway's applet: its Control Panel entry opens the administration sheet.

#include "admin/CControlPanelApplet.h"

namespace admin {

inline constexpr const char* kAppletName = "Norvo Gateway Server";
inline constexpr const char* kAppletHelpFile = "admin.hlp";
constexpr std::uint32_t kAppletIcon = 128;

class CGatewayApplet : public CControlPanelApplet {
public:
    /// Builds the sheet with no parent window, runs it modally and destroys it; 0. The owner
    /// window the host passes is not used.
    std::int32_t OnDoubleClick(void* owner, std::intptr_t appletNumber, std::intptr_t appletData) override;
    /// Fills the 244-byte record: size, zero flags, help context and data, icon 128, the name,
    /// message 107 and "admin.hlp"; 0.
    std::int32_t OnNewInquire(std::intptr_t appletNumber, std::uint8_t* info) override;
};

} // namespace admin
