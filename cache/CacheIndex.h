#pragma once
// The index of the store, "!Proxy.fat" in the cache root: one line per document, the address
// (scheme and the document file's first line), one blank, the host directory's name as listed,
// "\" and the document file's name in lower case; every line ends in CR LF.

#include <string>
#include <string_view>

namespace cache {

inline constexpr std::string_view kIndexFileName = "!Proxy.fat";
inline constexpr std::string_view kIndexLineEnd = "\r\n";
/// The schemes an address of the index begins with.
inline constexpr std::string_view kHttpScheme = "http://";
inline constexpr std::string_view kFtpScheme = "ftp://";

/// The two lines a stopped refresh ends the index with. Each ends in a blank so that a load cuts
/// it off and shows the rest as a top-level item.
inline constexpr std::string_view kStoppedNoteLines =
    "Refersh.operation.did.not.complete. \r\nPartial.Cache.displayed. \r\n";
/// Each of the two without its line end, as a reader of the index compares its lines.
inline constexpr std::string_view kStoppedNoteLine = kStoppedNoteLines.substr(0, kStoppedNoteLines.find(kIndexLineEnd));
inline constexpr std::string_view kPartialNoteLine =
    kStoppedNoteLines.substr(kStoppedNoteLine.size() + kIndexLineEnd.size(),
                             kStoppedNoteLines.size() - kStoppedNoteLine.size() - 2 * kIndexLineEnd.size());

/// A control character: C0 (the line ends among them) or DEL. No text the index holds has one:
/// a refresh skips what would bring one in, and a load shows a damaged line escaped.
inline bool IsControlCharacter(char c) {
    auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
}

inline bool HoldsControlCharacter(std::string_view text) {
    for (char c : text) {
        if (IsControlCharacter(c))
            return true;
    }
    return false;
}

/// The index path of a cache root (either separator accepted); empty for an empty root.
std::string CacheIndexPath(std::string_view root);

/// The scheme of a document file named `lowerName`: its tenth character (the first letter of the
/// extension in the 8.3 pattern) is the "t" of "TYR" for HTTP. Shorter names count as FTP.
std::string_view SchemeForFileName(std::string_view lowerName);

/// A line of the index as stored, split into its two fields.
struct IndexLine {
    std::string_view address;
    std::string_view file; // "0a1b2c3d\9a2ac3ba.tyr" as stored
};

/// Splits a line (its line end already removed, or not) at its first blank. A line without a
/// blank is all address.
IndexLine SplitIndexLine(std::string_view line);

/// The path of an index line's file field below `root`, with this platform's separator.
std::string IndexFilePath(std::string_view root, std::string_view file);

} // namespace cache
