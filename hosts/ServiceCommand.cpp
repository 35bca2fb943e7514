#include "hosts/Command.h"

namespace hosts {

int RunServiceCommand(const Args&) { return Failure("'service' is not built yet"); }

} // namespace hosts
