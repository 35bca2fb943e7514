// DescribeValue on any bytes under each kind of value: it must never read past the end, every
// control character must come out escaped, and a hidden secret must stay hidden.
#include "store/ValueDescription.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

constexpr struct {
    std::string_view key;
    std::string_view name;
} kPlaces[] = {
    {"Software\\Norvo\\Gateway\\3.0\\Resources", "Resources"},
    {"Software\\Norvo\\Gateway\\3.0\\Resources", "TyrGroups"},
    {"Software\\Norvo\\Gateway\\3.0\\Resources\\Security", "Default Group"},
    {"Software\\Norvo\\Gateway\\3.0\\POP3", "POP3Check"},
    {"Software\\Norvo\\Gateway\\3.0\\POP3", "POP3Config"},
    {"Software\\Norvo\\Gateway\\3.0\\RAS", "RASPassword"},
    {"Software\\Norvo\\Gateway\\3.0", "CacheDir"},
};

bool HoldsControl(std::string_view text) {
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

} // namespace

// The first byte picks the place, the second the type (0 to 7) and whether secrets are shown.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    const auto& place = kPlaces[data[0] % std::size(kPlaces)];
    std::uint32_t type = data[1] & 7;
    bool showSecrets = (data[1] & 8) != 0;
    store::ValueDescription d = store::DescribeValue(place.key, place.name, type, {data + 2, size - 2}, showSecrets);
    for (const auto& line : d.lines) {
        if (HoldsControl(line))
            std::abort();
    }
    if (HoldsControl(d.json) || d.json.empty())
        std::abort();
    if (place.name == "RASPassword" && !showSecrets && (d.lines.size() != 1 || d.lines[0] != "********"))
        std::abort();
    return 0;
}
