/*
 * Builds the memory and disk-space texts by reading a byte count from the platform, cutting it to
 * whole kilobytes and filling a string-table pattern, and hands the web address to the presenter.
 * An unknown amount of free space stays an empty optional until the formatting step picks another
 * message for it.
 */
#include "settings/AboutInfo.h"

#include "platform/FileSystem.h"
#include "platform/Presenter.h"
#include "platform/SystemInfo.h"
#include "resources/Strings.h"

namespace admin {
namespace {

/// Fills the printf-style "%lu" and "%c" of a string-table pattern, in the order they appear.
std::string FillPattern(std::string_view pattern, std::uint64_t number, char letter) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // compare stops at the pattern's end, so a "%" near the end is copied as plain text. "%lu
        // KB Free on %c:" with 2048 and '/' gives "2048 KB Free on /:".
        if (pattern.compare(i, 3, "%lu") == 0) {
            out += std::to_string(number);
            i += 2;
        } else if (pattern.compare(i, 2, "%c") == 0) {
            out.push_back(letter);
            i += 1;
        } else {
            out.push_back(pattern[i]);
        }
    }
    return out;
}

} // namespace

std::string FormatMemory(std::uint64_t kilobytes) {
    return FillPattern(resources::LoadMessage(resources::kIdKilobytes), kilobytes, ' ');
}

std::string FormatFreeSpace(std::optional<std::uint64_t> kilobytes, char drive) {
    if (!kilobytes)
        return std::string(resources::LoadMessage(resources::kIdUnavailable));
    return FillPattern(resources::LoadMessage(resources::kIdFreeSpace), *kilobytes, drive);
}

void OpenNorvoWebSite() {
    platform::CurrentPresenter().OpenAddress(kNorvoWebAddress);
}

std::string PhysicalMemoryText() {
    return FormatMemory(platform::PhysicalMemoryBytes() / 1024);
}

std::string FreeDiskSpaceText() {
    std::optional<std::uint64_t> bytes = platform::FreeBytesAt(".");
    return FormatFreeSpace(bytes ? std::optional<std::uint64_t>(*bytes / 1024) : std::nullopt, '/');
}

} // namespace admin
