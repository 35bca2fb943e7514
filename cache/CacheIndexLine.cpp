#include "cache/CacheIndexLine.h"

#include "cache/CacheIndex.h"

#include <cstring>

namespace cache {
namespace {

// An index line up to its first blank: the address, the text of its item. A CR (of a CR LF line
// end, or stray) and a zero byte end it too, so that neither reaches an address. The line is
// damaged when that leaves nothing, or a text with a control character in it.
struct Address {
    std::string_view text;
    bool damaged;
};

Address CutLine(std::string_view line) {
    // Nearly every line: a blank, and no control character before it. The check runs over whole
    // bytes without a branch, so that it is quick; any other line takes the careful way.
    if (const void* found = std::memchr(line.data(), ' ', line.size()); found != nullptr) {
        const auto blank = static_cast<std::size_t>(static_cast<const char*>(found) - line.data());
        unsigned control = 0;
        for (std::size_t i = 0; i < blank; ++i) {
            const auto byte = static_cast<unsigned char>(line[i]);
            control |= static_cast<unsigned>(byte < 0x20) | static_cast<unsigned>(byte == 0x7F);
        }
        if (control == 0)
            return {line.substr(0, blank), blank == 0};
    }
    bool control = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == ' ' || c == '\r' || c == '\0')
            return {line.substr(0, i), control || i == 0};
        control = control || IsControlCharacter(c);
    }
    return {line, control || line.empty()};
}

// "jpg", "gif" or "jpeg" anywhere in the text, in one pass.
bool IsPicture(std::string_view text) {
    for (std::size_t i = 0; i + 3 <= text.size(); ++i) {
        const char c = text[i];
        if (c == 'j') {
            if (text[i + 1] == 'p' && (text[i + 2] == 'g' || (text[i + 2] == 'e' && i + 3 < text.size() && text[i + 3] == 'g')))
                return true;
        } else if (c == 'g' && text[i + 1] == 'i' && text[i + 2] == 'f') {
            return true;
        }
    }
    return false;
}

} // namespace

ParsedLine ParseIndexLine(std::string_view line) {
    const Address address = CutLine(line);
    const std::string_view text = address.text;
    ParsedLine parsed{static_cast<std::uint32_t>(line.size()), static_cast<std::uint32_t>(text.size()), 0, 0, 0};
    if (address.damaged)
        parsed.flags |= ParsedLine::kDamaged;
    if (IsPicture(text))
        parsed.flags |= ParsedLine::kPicture;
    if (std::size_t slashes = text.find("//"); slashes != std::string_view::npos) {
        const std::size_t hostStart = slashes + 2;
        const std::size_t hostEnd = text.find('/', hostStart);
        parsed.flags |= ParsedLine::kSlashes;
        if (hostEnd != std::string_view::npos)
            parsed.flags |= ParsedLine::kPath;
        parsed.hostStart = static_cast<std::uint32_t>(hostStart);
        parsed.hostLength =
            static_cast<std::uint32_t>((hostEnd == std::string_view::npos ? text.size() : hostEnd) - hostStart);
    }
    return parsed;
}

} // namespace cache
