#pragma once
// The service and processor exports: stopping and restarting the gateway for a script, and the
// processor family.

#include "access/InstallerVariableBlock.h"

namespace hlp {

/// Sets the variable named by the block's parameter string (used as the keyword as it stands) to
/// the processor's name; sets nothing without a parameter or for a processor without a name.
/// Returns 0.
int WiseGetCPU(InstallerVariableBlock* block);
/// Stops, then starts the gateway, with a message for each step that misses its state. Returns 1.
int RestartService();
/// Stops the gateway, with a message when it does not stop. Returns 1.
int StopService();
/// RestartService for a script; the block is not read. Returns 0.
int WiseRestartService(InstallerVariableBlock* block);
/// StopService for a script; the block is not read. Returns 0.
int WiseStopService(InstallerVariableBlock* block);

} // namespace hlp
