#include "cache/CacheFoldedSearch.h"

#include "platform/Text.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace cache {
namespace {

// A lower-case letter matches itself and its capital with one comparison once 0x20 is set in
// the text's byte: the two differ in that bit alone. Any other byte matches itself only.
unsigned char FoldMask(char foldedByte) {
    return foldedByte >= 'a' && foldedByte <= 'z' ? 0x20 : 0;
}

} // namespace

std::size_t FindFolded(std::string_view text, std::string_view needle, std::size_t from) {
    const std::size_t n = needle.size();
    if (text.size() < n || from > text.size() - n)
        return std::string_view::npos;
    if (n == 0)
        return from;
    const std::size_t last = text.size() - n; // the last place a match may begin
    const char* const bytes = text.data();
    const auto matchesAt = [&](std::size_t at) {
        for (std::size_t k = 1; k < n; ++k) {
            if (platform::ToLowerAscii(bytes[at + k]) != needle[k])
                return false;
        }
        return true;
    };
    const unsigned char firstMask = FoldMask(needle[0]);
    const auto first = static_cast<unsigned char>(needle[0]);
    std::size_t i = from;
#if defined(__SSE2__)
    // Sixteen places at a time: those where the needle's first and last bytes both match are
    // checked in full.
    const __m128i firstBytes = _mm_set1_epi8(static_cast<char>(first));
    const __m128i firstMasks = _mm_set1_epi8(static_cast<char>(firstMask));
    const __m128i lastBytes = _mm_set1_epi8(needle[n - 1]);
    const __m128i lastMasks = _mm_set1_epi8(static_cast<char>(FoldMask(needle[n - 1])));
    for (; i + 15 <= last; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + n - 1));
        const __m128i hits = _mm_and_si128(_mm_cmpeq_epi8(_mm_or_si128(a, firstMasks), firstBytes),
                                           _mm_cmpeq_epi8(_mm_or_si128(b, lastMasks), lastBytes));
        for (auto bits = static_cast<unsigned>(_mm_movemask_epi8(hits)); bits != 0; bits &= bits - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(bits));
            if (matchesAt(at))
                return at;
        }
    }
#endif
    for (; i <= last; ++i) {
        if ((static_cast<unsigned char>(bytes[i]) | firstMask) == first && matchesAt(i))
            return i;
    }
    return std::string_view::npos;
}

std::size_t FindFoldedPlain(std::string_view text, std::string_view needle, std::size_t from) {
    if (text.size() < needle.size())
        return std::string_view::npos;
    for (std::size_t at = from; at <= text.size() - needle.size(); ++at) {
        std::size_t k = 0;
        while (k < needle.size() && platform::ToLowerAscii(text[at + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return at;
    }
    return std::string_view::npos;
}

bool ContainsFolded(std::string_view text, std::string_view needle) {
    return FindFolded(text, needle, 0) != std::string_view::npos;
}

} // namespace cache
