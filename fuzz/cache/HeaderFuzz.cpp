// The stored header of a cached document on any bytes: every field is "?" or text from the
// input without a line end, and the size is a decimal number.

#include "cache/CacheHeader.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void CheckLine(std::string_view field, std::string_view input) {
    Check(field == "?" || input.find(field) != std::string_view::npos);
    Check(field.find_first_of("\r\n") == std::string_view::npos);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    cache::CacheFileHeader header = cache::ParseCacheHeader(input);
    CheckLine(header.date, input);
    CheckLine(header.mimeType, input);
    Check(header.size == "?" || header.size.find_first_not_of("-0123456789") == std::string::npos);
    return 0;
}
