// Writes COUNT values named PREFIX0..PREFIXn into one key of the store at PATH, each its own
// change, so that two of these running at once exercise the store's locking.

#include "platform/Registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace platform;
    if (argc != 4)
        return 2;
    std::string error;
    auto registry = OpenSqliteRegistry(argv[1], &error);
    if (!registry) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    int count = std::atoi(argv[3]);
    for (int i = 0; i < count; ++i) {
        HKEY key = 0;
        if (registry->CreateKey(HKEY_LOCAL_MACHINE, "Software\\Shared", "", KEY_ALL_ACCESS, &key, nullptr) !=
            ERROR_SUCCESS)
            return 1;
        std::string name = argv[2] + std::to_string(i);
        const std::uint8_t data[4] = {static_cast<std::uint8_t>(i), 0, 0, 0};
        LONG status = registry->SetValue(key, name, REG_DWORD, data, 4);
        registry->CloseKey(key);
        if (status != ERROR_SUCCESS) {
            std::fprintf(stderr, "write %s failed: %ld\n", name.c_str(), status);
            return 1;
        }
    }
    return 0;
}
