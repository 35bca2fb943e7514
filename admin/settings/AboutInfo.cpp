#include "admin/settings/AboutInfo.h"

#include "platform/Presenter.h"
#include "resources/Strings.h"

#include <sys/statvfs.h>
#include <unistd.h>

namespace admin {
namespace {

constexpr int kMsgKilobytes = 153;
constexpr int kMsgFreeSpace = 154;
constexpr int kMsgUnavailable = 155;

/// Fills the printf-style "%lu" and "%c" of a string-table pattern, in the order they appear.
std::string FillPattern(std::string_view pattern, std::uint64_t number, char letter) {
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        // "%lu KB Free on %c:" with 2048 and "/" becomes "2048 KB Free on /:". Other text is
        // copied as it stands, and the loop's own step skips the last character of a placeholder.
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
    return FillPattern(resources::LoadMessage(kMsgKilobytes), kilobytes, ' ');
}

std::string FormatFreeSpace(std::optional<std::uint64_t> kilobytes, char drive) {
    // Only a missing figure counts as unavailable; a full disk has the figure 0 and shows it.
    if (!kilobytes)
        return std::string(resources::LoadMessage(kMsgUnavailable));
    return FillPattern(resources::LoadMessage(kMsgFreeSpace), *kilobytes, drive);
}

void OpenNorvoWebSite() {
    platform::CurrentPresenter().OpenAddress(kNorvoWebAddress);
}

std::string PhysicalMemoryText() {
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGE_SIZE);
    std::uint64_t bytes = pages > 0 && pageSize > 0 ? std::uint64_t(pages) * std::uint64_t(pageSize) : 0;
    return FormatMemory(bytes / 1024);
}

std::string FreeDiskSpaceText() {
    struct statvfs info {};
    if (statvfs(".", &info) != 0)
        return FormatFreeSpace(std::nullopt, '/');
    return FormatFreeSpace(std::uint64_t(info.f_bavail) * std::uint64_t(info.f_frsize) / 1024, '/');
}

} // namespace admin
