// The "POP3Config" decoder on any bytes; what it decodes must encode and decode back to itself.
#include "access/LocalUsers.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto users = hlp::DecodeLocalUsers({data, size});
    for (const auto& u : users) {
        if (u.name.size() > 127 || u.password.size() > 127)
            std::abort();
    }
    if (hlp::DecodeLocalUsers(hlp::EncodeLocalUsers(users)) != users)
        std::abort();
    return 0;
}
