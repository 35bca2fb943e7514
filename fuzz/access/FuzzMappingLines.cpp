// The mapping line parser on any text, and storing what it parses.
#include "access/AddressApi.h"
#include "access/MailMappings.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = hlp::ParseMappingLines(text);
    auto bytes = store::EncodeMailMappings(entries);
    if (bytes.empty() || bytes.size() > 4096)
        std::abort();
    store::DecodeMailMappings(bytes);
    // Deleting a line: the first line of the text against the whole text.
    std::string all(text);
    std::string_view first = text.substr(0, text.find("\r\n"));
    hlp::RemoveWholeLine(&all, first);
    return 0;
}
