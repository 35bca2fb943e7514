#pragma once
// The Logging page's settings: how the gateway logs, under "\Logs". The page's controls are not
// built yet; first-run setup saves these defaults all the same.

#include "service/FirstTimeSetup.h"

#include <cstdint>
#include <string>

namespace admin {

class LoggingSettings final : public service::SettingsPage {
public:
    /// Sets the defaults, then loads "\Logs"; a missing key shows message 104, a log directory
    /// that cannot be created message 108.
    LoggingSettings();

    /// Writes "ConnEvent", "ConnWnd", "Recycle", "MaxSize", "FileRecyle", "StatusEvent",
    /// "StatusWnd", "ErrorWnd", "Enable", "ErrorEvent" and "Dir", all attempted; true when every
    /// write succeeded. The log format is not stored. Shows nothing.
    bool SaveSettings() override;

    std::uint32_t enable = 0;
    std::string directory;
    std::uint32_t fileRecycle = 0;
    /// 0 daily, 1 weekly, 2 monthly, 3 after "MaxSize" megabytes.
    std::uint32_t recycle = 0;
    std::int32_t maxSize = 5;
    std::uint32_t statusWnd = 1;
    std::uint32_t statusEvent = 0;
    std::uint32_t errorWnd = 0;
    std::uint32_t errorEvent = 0;
    std::uint32_t connWnd = 0;
    std::uint32_t connEvent = 0;
    /// Index in the format list; not stored.
    std::int32_t logFormat = 0;

private:
    void Load();
};

constexpr std::int32_t kMinLogSize = 1;
constexpr std::int32_t kMaxLogSize = 2000;

} // namespace admin
