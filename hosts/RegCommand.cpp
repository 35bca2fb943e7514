#include "hosts/Command.h"

namespace hosts {

int RunRegCommand(const Args&) { return Failure("'reg' is not built yet"); }

} // namespace hosts
