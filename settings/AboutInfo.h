#pragma once
// The two figures of the About box.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace admin {

/// Message 153 "%lu KB" with the physical memory in KB.
std::string PhysicalMemoryText();
/// Message 154 "%lu KB Free on %c:" with the free space of the current directory's file system
/// (this platform has no drive letters: the root "/" stands in for one), or message 155
/// "Unavailable" when it cannot be determined.
std::string FreeDiskSpaceText();

/// The maker's web site, which "Go to Norvo..." opens.
inline constexpr std::string_view kNorvoWebAddress = "http://www.norvo.example/";
/// Opens the maker's web site through the presenter.
void OpenNorvoWebSite();

/// The texts for given figures (full 64-bit values: more than 4 GiB shows in full).
std::string FormatMemory(std::uint64_t kilobytes);
std::string FormatFreeSpace(std::optional<std::uint64_t> kilobytes, char drive);

} // namespace admin
