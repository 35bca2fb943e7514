#include "hosts/Command.h"

namespace hosts {

int RunControlCommand(const Args&) { return Failure("'control' is not built yet"); }

} // namespace hosts
