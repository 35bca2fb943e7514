#pragma once
// The General page without its window: the root values of the configuration, and what the
// page's Start/Stop and Restart buttons and its apply do to the gateway.

#include "service/ServiceController.h"
#include "settings/PageSettings.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace admin {

struct LoadReport;

class GeneralSettings final : public PageSettings {
public:
    /// Sets the defaults, then loads the root values.
    GeneralSettings();
    /// Sets the defaults and reads "\" into the fields, noting in `report` what could not be
    /// read. Shows nothing.
    explicit GeneralSettings(LoadReport* report);

    /// Writes "Version", "TimeStampCheck", "VerboseLog" at the root, stopping at the first failed
    /// write; true when all were written and the key closed. Shows nothing.
    bool SaveSettings() override;
    std::vector<ValueRef> OwnedValues() const override;
    void Reload() override;

    std::string version{"3.0"};
    /// No control edits it: loaded and written back as it was.
    std::uint32_t verboseLog = 0;
    std::uint32_t timestampCheck = 0;
    /// The computer's name, given by the sheet; not stored.
    std::string serverName;

private:
    void Load(LoadReport* report);
};

/// "Start" when the gateway is stopped, else "Stop" (paused and undetermined included).
std::string_view StartStopCaption(service::GatewayState state);

/// Carries out a request on the gateway and gives the state afterwards: the service controller's
/// ChangeGatewayState, which the page runs off its thread. It must show nothing.
using GatewayChange = std::function<service::GatewayState(service::GatewayRequest)>;

/// The Start/Stop button: starts the gateway when the caption is exactly "Start", otherwise stops
/// it, and shows how that went (messages 112 to 115). Returns the caption the button shows next:
/// changed only when the gateway reached the state asked for.
std::string PressStartStop(std::string_view caption, const GatewayChange& change = service::ChangeGatewayState);

/// The Restart button: stop (message 114 when that fails, and on), the caption "Start" handed to
/// `showCaption` before the start, then start (113 or 112). Returns the caption the button shows
/// next.
std::string PressRestart(const GatewayChange& change = service::ChangeGatewayState,
                         const std::function<void(std::string_view)>& showCaption = {});

/// After the General page's values are saved: asks for a restart with notice 158 unless the
/// gateway is stopped or the user chose never to see it again.
void AskForRestartAfterApply();

} // namespace admin
