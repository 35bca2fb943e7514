// Any stored address value decodes to whole pairs within the limit, which encode back.

#include "store/Groups.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto ranges = store::DecodeAddressList({data, size});
    if (ranges.size() > store::kMaxRanges || (size >= 4 && 4 + 8 * ranges.size() > size))
        std::abort();
    if (store::DecodeAddressList(store::EncodeAddressList(ranges)) != ranges)
        std::abort();
    return 0;
}
