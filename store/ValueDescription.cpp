#include "store/ValueDescription.h"

#include <cstdio>

namespace store {

// A first form that decodes nothing: every value as its bytes in hex.
ValueDescription DescribeValue(std::string_view, std::string_view, std::uint32_t, std::span<const std::uint8_t> bytes,
                               bool) {
    std::string hex;
    for (std::uint8_t b : bytes) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", b);
        if (!hex.empty())
            hex += ',';
        hex += two;
    }
    return {{"hex:" + hex}, "{\"hex\":\"" + hex + "\"}"};
}

} // namespace store
