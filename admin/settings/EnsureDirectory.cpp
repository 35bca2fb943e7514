#include "admin/settings/EnsureDirectory.h"

#include "platform/TextEncoding.h"

#include <string>
#include <sys/stat.h>

namespace admin {
namespace {

bool IsDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

bool EnsureDirectory(std::string_view path) {
    if (path.size() > kMaxDirectoryPath)
        return false;
    // The path is stored text; the file system names it in UTF-8.
    std::string p = platform::FileSystemPathFromWindows1252(path);
    for (char& c : p) {
        if (c == '\\')
            c = '/';
    }
    if (!p.empty() && IsDirectory(p))
        return true;
    if (p.find('/') == std::string::npos)
        return false;
    for (std::size_t slash = p.find('/'); slash != std::string::npos; slash = p.find('/', slash + 1)) {
        std::string level = p.substr(0, slash + 1);
        if (!IsDirectory(level) && mkdir(level.c_str(), 0777) != 0 && !IsDirectory(level))
            return false;
    }
    return true;
}

} // namespace admin
