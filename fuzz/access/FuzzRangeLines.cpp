// The range line parser and the dotted-quad reader on any text.
#include "access/AddressApi.h"
#include "store/Groups.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<store::AddressRange> ranges;
    std::string badLine;
    bool parsed = hlp::ParseRangeLines(text, &ranges, &badLine);
    if (ranges.size() > store::kMaxRanges || (!parsed && !ranges.empty()))
        std::abort();
    // A refused line is one of the text's own, and never reads as a range.
    if (!parsed && (text.find(badLine) == std::string_view::npos || hlp::ReadRangeLine(badLine)))
        std::abort();
    for (const auto& r : ranges) {
        // Every address read prints back to text that reads as the same address.
        if (hlp::ReadDottedQuad(hlp::DottedQuad(r.from)) != r.from ||
            hlp::ReadDottedQuad(hlp::DottedQuad(r.to)) != r.to)
            std::abort();
    }
    store::DecodeAddressList(store::EncodeAddressList(ranges));
    std::string all(text);
    hlp::RemoveWholeLine(&all, text.substr(text.size() / 2));
    return 0;
}
