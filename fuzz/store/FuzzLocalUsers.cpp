// The "POP3Config" decoder on any bytes; what it decodes must encode and decode back to itself.
#include "store/LocalUserRecord.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto users = store::DecodeLocalUsers({data, size});
    for (const auto& u : users) {
        if (u.name.size() > 127 || u.password.size() > 127)
            std::abort();
    }
    if (store::DecodeLocalUsers(store::EncodeLocalUsers(users)) != users)
        std::abort();
    return 0;
}
