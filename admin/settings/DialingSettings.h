#pragma once
// The Internet Connection page's settings: how the gateway dials out, under "\RAS". The page's
// controls are not built yet; first-run setup saves these defaults all the same.

#include "service/FirstTimeSetup.h"

#include <cstdint>
#include <string>

namespace admin {

class DialingSettings final : public service::SettingsPage {
public:
    /// Sets the defaults, then loads "\RAS"; a missing key shows message 104.
    DialingSettings();

    /// Clears the seconds unless hanging up is on, then writes "RASKeepAlive", "RASTimeout",
    /// "RASActive", "RASUseDefault", "RASConnName", "RASUserName", "RASPassword". True when the
    /// key opened, every write succeeded and the key closed. Shows nothing.
    bool SaveSettings() override;

    std::string connectionName;
    std::uint32_t connectUsingRas = 0;
    std::string password;
    std::string userName;
    /// Written, never read back.
    std::uint32_t useDefaultAccount = 0;
    /// 0 means no hang-up.
    std::uint32_t hangUpSeconds = 600;
    /// Not stored: off exactly when the stored seconds are 0 (the page decides when shown).
    std::uint32_t hangUpAfterTimeout = 1;
    std::uint32_t keepConnectionOpen = 0;

private:
    void Load();
};

} // namespace admin
