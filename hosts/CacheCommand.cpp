#include "hosts/Command.h"

namespace hosts {

int RunCacheCommand(const Args&) { return Failure("'cache' is not built yet"); }

} // namespace hosts
