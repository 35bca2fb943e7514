#include "hosts/Command.h"

namespace hosts {

int RunCallCommand(const Args&) { return Failure("'call' is not built yet"); }

} // namespace hosts
