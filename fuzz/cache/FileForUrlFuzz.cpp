// The naming rule on any root and address: the result always has the store's shape, and the
// hash agrees with a bit-by-bit computation of the same CRC that uses no table.

#include "cache/CacheName.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

std::uint32_t HashBitwise(std::string_view bytes) {
    std::uint32_t r = 0;
    for (std::size_t i = 0; i < 4; ++i)
        r = (r << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
    r = ~r;
    for (std::size_t i = 4; i < bytes.size(); ++i) {
        // Shift the byte in bit by bit, reducing by the polynomial as each top bit falls out.
        for (int bit = 7; bit >= 0; --bit) {
            bool top = (r & 0x80000000u) != 0;
            r = (r << 1) | ((static_cast<unsigned char>(bytes[i]) >> bit) & 1u);
            if (top)
                r ^= 0x04C11DB7u;
        }
    }
    return ~r;
}

bool IsHex8(std::string_view text) {
    if (text.size() != 8)
        return false;
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t rootLength = std::min<std::size_t>(data[0] % 16, size - 1);
    const std::string_view root(reinterpret_cast<const char*>(data + 1), rootLength);
    const std::string_view address(reinterpret_cast<const char*>(data + 1 + rootLength), size - 1 - rootLength);

    Check(cache::CacheNameHash(address) == HashBitwise(address));

    cache::CacheFile file = cache::CacheFileForUrl(root, address);
    const std::string base = cache::NormalizeCacheRoot(root);
    Check(file.path.size() == base.size() + 21);
    Check(file.path.compare(0, base.size(), base) == 0);
    std::string_view tail = std::string_view(file.path).substr(base.size());
    Check(IsHex8(tail.substr(0, 8)) && tail[8] == '/' && IsHex8(tail.substr(9, 8)) && tail[17] == '.');
    const bool http = address.substr(0, 7) == "http://";
    Check(file.kind == (http ? cache::CacheDocumentKind::Http : cache::CacheDocumentKind::Ftp));
    Check(tail.substr(18) == (http ? "TYR" : "FTP"));
    return 0;
}
