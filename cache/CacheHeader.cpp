/*
 * Pulls three header fields out of a cached document by plain text search. ReadCacheFileHead does
 * the file access; ParseCacheHeader sees only the bytes passed to it, so the one's result can feed
 * the other. No state is kept between calls.
 */
#include "cache/CacheHeader.h"

#include "cache/CacheName.h"
#include "platform/Text.h"

#include <cstring>

namespace cache {
namespace {

// The text after `tag` up to the end of its line (a CR or an LF), or to the end of `head`.
// nullopt when `tag` does not occur.
std::optional<std::string> LineValue(std::string_view head, std::string_view tag) {
    std::size_t at = head.find(tag);
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view rest = head.substr(at + tag.size());
    return std::string(rest.substr(0, rest.find_first_of("\r\n")));
}

// The second spelling is tried only when the first occurs nowhere, so the first wins even if it
// stands later in the text.
std::optional<std::size_t> FindEither(std::string_view head, std::string_view first, std::string_view second) {
    std::size_t at = head.find(first);
    if (at == std::string_view::npos)
        at = head.find(second);
    if (at == std::string_view::npos)
        return std::nullopt;
    return at;
}

} // namespace

CacheFileHeader ParseCacheHeader(std::string_view head) {
    head = head.substr(0, head.find('\0'));
    CacheFileHeader header;

    constexpr std::string_view kLengthTag = "Content-length:";
    if (auto at = FindEither(head, kLengthTag, "Content-Length:"))
        header.size = std::to_string(platform::DecimalValue(head.substr(*at + kLengthTag.size())));

    if (auto date = LineValue(head, "Date: "))
        header.date = *date;

    constexpr std::string_view kTypeTag = "Content-type: ";
    // The search restarts at the tag found, using the spelling found there, so LineValue matches
    // at 0 and its result can be dereferenced unchecked. This needs both spellings to have equal
    // length.
    if (auto at = FindEither(head, kTypeTag, "Content-Type: "))
        header.mimeType = *LineValue(head.substr(*at), head.substr(*at, kTypeTag.size()));
    return header;
}

std::optional<std::string> ReadCacheFileHead(const std::string& path) {
    platform::ReadOnlyFile file = OpenCacheFile(path);
    if (!file)
        return std::nullopt;
    std::string head(kHeaderReadLimit, '\0');
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, hence the loop. An empty file gives an empty
    // string, while an error discards what was already read.
    while (got < head.size()) {
        std::ptrdiff_t n = file.Read(head.data() + got, head.size() - got);
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    head.resize(got);
    return head;
}

} // namespace cache
