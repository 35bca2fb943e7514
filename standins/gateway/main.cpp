// Zelta.exe: the development gateway (see DevGateway.h and README.md). Run by the start command
// "Zelta.exe service"; `--registry PATH` names the settings store for a run by hand.

#include "standins/gateway/DevGateway.h"
#include "standins/gateway/GatewayLog.h"
#include "platform/Registry.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string storePath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "service") == 0)
            continue;
        if (std::strcmp(argv[i], "--registry") == 0 && i + 1 < argc) {
            storePath = argv[++i];
            continue;
        }
        std::fprintf(stderr, "usage: Zelta.exe service [--registry PATH]\n"
                             "The development gateway: holds the running marker and serves STAT, EXPIRE and STOP on\n"
                             "127.0.0.1 ($NORVO_CONTROL_PORT, default 38121); logs to gateway.log beside the store.\n");
        return 2;
    }
    if (storePath.empty())
        storePath = platform::DefaultRegistryPath();
    gateway::GatewayLog log(gateway::GatewayLogPath(storePath));
    gateway::DevGateway gateway(log, storePath);
    return gateway.Run();
}
