/*
 * Lets a script stop or restart the gateway and learn the processor's name. The Wise forms wrap
 * the plain ones and return 0 whatever happened; a step that misses its state is reported to the
 * user by a message, not by the result.
 */
#include "access/ServiceExports.h"

#include "access/HelperMessages.h"
#include "access/ProcessorType.h"
#include "service/ServiceController.h"

#include <string>

namespace hlp {

using namespace service;

namespace {

constexpr std::string_view kCouldNotStop = "Could not stop the service";
constexpr std::string_view kCouldNotStart = "Could not start the service";

void StopStep() {
    // A failed stop is reported and nothing more, so RestartService still goes on to request the
    // start.
    if (ChangeGatewayState(RequestStop) != GatewayStopped)
        ShowHelperMessage(kCouldNotStop, platform::Icon::Error);
}

} // namespace

int WiseGetCPU(InstallerVariableBlock* block) {
    std::uint32_t type = CurrentProcessorInfo().ProcessorType();
    if (!block || !block->parameter)
        return 0;
    std::string_view name = ProcessorName(type);
    // An unnamed processor leaves the script's variable as it was.
    if (!name.empty())
        SetScriptVariable(block, block->parameter, std::string(name).c_str());
    return 0;
}

int RestartService() {
    StopStep();
    if (ChangeGatewayState(RequestStart) != GatewayRunning)
        ShowHelperMessage(kCouldNotStart, platform::Icon::Error);
    return 1;
}

int StopService() {
    StopStep();
    return 1;
}

int WiseRestartService(InstallerVariableBlock*) {
    RestartService();
    return 0;
}

int WiseStopService(InstallerVariableBlock*) {
    StopService();
    return 0;
}

} // namespace hlp
