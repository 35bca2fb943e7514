/*
 * Builds paths below the cache root and splits index lines into views of the caller's text.
 */
#include "cache/CacheIndex.h"

#include "cache/CacheName.h"

namespace cache {

std::string CacheIndexPath(std::string_view root) {
    if (root.empty())
        return {};
    return NormalizeCacheRoot(root) + std::string(kIndexFileName);
}

std::string_view SchemeForFileName(std::string_view lowerName) {
    // Case matters: "9a2ac3ba.tyr" has 't' at index 9 and gives HTTP, while "9A2AC3BA.TYR" gives
    // FTP.
    return lowerName.size() > 9 && lowerName[9] == 't' ? kHttpScheme : kFtpScheme;
}

IndexLine SplitIndexLine(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos)
        return {line, {}};
    // Later blanks stay in the file field.
    return {line.substr(0, blank), line.substr(blank + 1)};
}

std::string IndexFilePath(std::string_view root, std::string_view file) {
    // The normalized root must end in a separator, as none is added here.
    std::string path = NormalizeCacheRoot(root);
    for (char c : file)
        path += IsPathSeparator(c) ? '/' : c;
    return path;
}

} // namespace cache
