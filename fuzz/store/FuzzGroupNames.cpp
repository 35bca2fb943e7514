// Any stored "TyrGroups" value decodes to whole names within the limits, which encode back.

#include "store/Groups.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto names = store::DecodeGroupNames({data, size});
    if (names.size() > store::kMaxGroups)
        std::abort();
    std::vector<std::string_view> views;
    for (const auto& n : names) {
        if (n.size() > store::kMaxGroupNameLength)
            std::abort();
        views.push_back(n);
    }
    std::vector<std::uint8_t> image;
    if (size < 4096 && (!store::EncodeGroupNames(views, &image) || store::DecodeGroupNames(image) != names))
        std::abort();
    return 0;
}
