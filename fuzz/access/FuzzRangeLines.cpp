// The range line parser and the dotted-quad reader on any text.
#include "access/AddressApi.h"
#include "store/Groups.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto ranges = hlp::ParseRangeLines(text);
    if (ranges.size() > store::kMaxRanges)
        std::abort();
    for (const auto& r : ranges) {
        // A valid address prints back to text that reads as the same address.
        if (r.from != 0xFFFFFFFFu && hlp::ParseDottedQuad(hlp::DottedQuad(r.from)) != r.from)
            std::abort();
    }
    store::DecodeAddressList(store::EncodeAddressList(ranges));
    std::string all(text);
    hlp::RemoveWholeLine(&all, text.substr(text.size() / 2));
    return 0;
}
