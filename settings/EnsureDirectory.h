#pragma once
// Creating the directories that the Logging and Web Cache pages keep, level by level.

#include <string_view>

namespace admin {

/// Paths longer than this are refused (the product composes them in a 512-byte buffer).
constexpr std::size_t kMaxDirectoryPath = 511;

/// Makes sure the directory of `path` (stored text, Windows-1252) exists. Both "\" and "/" separate levels. Each level
/// that is followed by a separator is created when missing; a last level without a separator after it is not ("D:\A\B"
/// creates only "D:/A/", and still succeeds). False when a creation fails, when the path has no separator at all and
/// does not exist, or when it is too long.
bool EnsureDirectory(std::string_view path);

/// EnsureDirectory, showing message 108 when it fails: what the Web Cache and Logging pages say of
/// a folder they cannot make.
bool MakeDirectory(std::string_view path);

} // namespace admin
