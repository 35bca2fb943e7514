/*
 * Fills a pattern in a single pass, so a "%1" inside an argument is copied as it stands.
 */
#include "platform/Text.h"

#include <vector>

namespace platform {

std::string FormatMessageText(std::string_view pattern, std::initializer_list<std::string_view> args) {
    std::vector<std::string_view> list(args);
    std::string out;
    out.reserve(pattern.size());
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
            std::size_t n = static_cast<std::size_t>(pattern[i + 1] - '1');
            // A number without an argument stays in the text: given one argument, "%2" comes out
            // as "%2".
            if (n < list.size()) {
                out += list[n];
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

} // namespace platform
