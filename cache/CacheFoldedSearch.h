#pragma once
// Search for a text with letter case ignored (ASCII), as find scans the tree's stored texts.
//
// FindFolded and FindFoldedPlain give the same answer for every text, needle and start: the first
// place at or after `from` where the needle occurs, letter case ignored, or npos. FindFolded
// looks at sixteen places at a time where the processor can (SSE2) and checks in full only those
// where the needle's first and last bytes both match; FindFoldedPlain is the byte-by-byte search
// it is tested against.

#include <cstddef>
#include <string_view>

namespace cache {

/// Where `foldedNeedle` (already lower case) first occurs in `text` from `from` on, letter case
/// ignored, or npos.
std::size_t FindFolded(std::string_view text, std::string_view foldedNeedle, std::size_t from);

/// The same, byte by byte.
std::size_t FindFoldedPlain(std::string_view text, std::string_view foldedNeedle, std::size_t from);

/// True when `text` contains `foldedNeedle` (already lower case), letter case ignored.
bool ContainsFolded(std::string_view text, std::string_view foldedNeedle);

} // namespace cache
