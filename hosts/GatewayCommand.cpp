#include "hosts/Command.h"

namespace hosts {

int RunGatewayCommand(const Args&) { return Failure("'gateway' is not built yet"); }

} // namespace hosts
