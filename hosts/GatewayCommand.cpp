// `norvo gateway stat|expire`: one request on the gateway's control channel.

#include "hosts/Command.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"
#include "service/ControlChannel.h"

#include <cstdio>
#include <string>

namespace hosts {
int RunGatewayCommand(const Args& args) {
    if (args.size() != 1)
        return UsageError("usage: norvo gateway stat|expire");
    if (args[0] == "stat") {
        std::string reply;
        // A gateway that closes without answering has nothing to show either.
        if (!service::SendControlRequest(service::kStatRequest, true, &reply) || reply.empty())
            return Failure(OneLine(resources::LoadMessage(resources::kIdCannotConnect)));
        // The gateway's text is 8-bit, as stored text is.
        std::string shown = platform::StoredTextForTerminal(reply, TerminalLayout::Lines);
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        if (reply.back() != '\n')
            std::fputc('\n', stdout);
        return 0;
    }
    if (args[0] == "expire") {
        if (!service::SendControlRequest(service::kExpireRequest, false))
            return Failure(OneLine(resources::LoadMessage(resources::kIdExpireFailed)));
        std::printf("%s\n", std::string(resources::LoadMessage(resources::kIdExpireStarted)).c_str());
        return 0;
    }
    return UsageError("unknown gateway request '" + args[0] + "' (stat or expire)");
}

} // namespace hosts
