#include "hosts/Command.h"

namespace hosts {

int RunIsmCommand(const Args&) { return Failure("'ism' is not built yet"); }

} // namespace hosts
