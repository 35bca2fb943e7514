// How keys are written in paths: the same rules for every registry backend.

#include "platform/Registry.h"
#include "platform/Text.h"

#include <algorithm>

namespace platform {

bool ValidKeyPath(std::string_view subKey) {
    if (subKey.empty())
        return true;
    std::size_t start = 0;
    while (true) {
        std::size_t end = subKey.find('\\', start);
        std::size_t len = (end == std::string_view::npos ? subKey.size() : end) - start;
        // An empty level is refused, which covers a leading, a doubled and a trailing backslash:
        // for "A\" the second pass starts at 2, the text's size, and finds length 0.
        if (len == 0 || len > kMaxKeyNameLength)
            return false;
        if (end == std::string_view::npos)
            return true;
        start = end + 1;
    }
}

std::size_t KeyPathDepth(std::string_view subKey) {
    // Counts separators without checking the levels: "A\B" gives 2, and so does "A\".
    return subKey.empty() ? 0 : static_cast<std::size_t>(std::count(subKey.begin(), subKey.end(), '\\')) + 1;
}

bool ParseRootedKey(std::string_view text, HKEY* root, std::string* subKey) {
    std::size_t slash = text.find('\\');
    std::string_view head = text.substr(0, slash);
    if (!EqualsNoCase(head, "HKLM") && !EqualsNoCase(head, "HKEY_LOCAL_MACHINE"))
        return false;
    *root = HKEY_LOCAL_MACHINE;
    *subKey = slash == std::string_view::npos ? std::string() : std::string(text.substr(slash + 1));
    // "HKLM\Software\" thus yields "Software", whose trailing backslash ValidKeyPath would have
    // refused; leading or doubled ones stay in.
    while (!subKey->empty() && subKey->back() == '\\')
        subKey->pop_back();
    return true;
}

} // namespace platform
