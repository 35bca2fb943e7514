#pragma once
// What cutting one index line gives the load: the line is cut at its first blank (a CR or zero
// byte ends it too); its address is what comes before. The host is the text between the first
// "//" and the next "/".

#include <cstdint>
#include <string_view>

namespace cache {

struct ParsedLine {
    static constexpr std::uint8_t kDamaged = 1; // nothing before the first blank, or a control character there
    static constexpr std::uint8_t kPicture = 2; // "jpg", "gif" or "jpeg" in the address
    static constexpr std::uint8_t kSlashes = 4; // the address holds "//": the host follows
    static constexpr std::uint8_t kPath = 8;    // a "/" ends the host
    std::uint32_t length;     // the line's, without its LF
    std::uint32_t textLength; // the address's
    std::uint32_t hostStart;  // where the host lies in the address
    std::uint32_t hostLength;
    std::uint8_t flags;
};

/// Cuts one line (without its LF, at most 4 GiB - 1 bytes).
ParsedLine ParseIndexLine(std::string_view line);

} // namespace cache
