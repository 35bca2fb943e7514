// The "POP3Check" decoder on any bytes; what it decodes must encode and decode back to itself.
#include "access/MailMappings.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto entries = store::DecodeMailMappings({data, size});
    auto bytes = store::EncodeMailMappings(entries);
    if (bytes.size() > 4096)
        std::abort();
    auto again = store::DecodeMailMappings(bytes);
    if (size <= 4096 && again != entries)
        std::abort();
    for (const auto& e : again)
        (void)hlp::MappingLine(e);
    return 0;
}
