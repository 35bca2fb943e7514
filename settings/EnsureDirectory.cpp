#include "settings/EnsureDirectory.h"

#include "platform/FileSystem.h"
#include "platform/Presenter.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"

#include <string>

namespace admin {
namespace {

bool IsDirectory(const std::string& path) {
    return platform::KindOfPath(path) == platform::PathKind::Folder;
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
        if (!IsDirectory(level) && !platform::MakeFolder(level) && !IsDirectory(level))
            return false;
    }
    return true;
}

bool MakeDirectory(std::string_view path) {
    if (EnsureDirectory(path))
        return true;
    platform::ShowMessageNumber(resources::kIdDirectoryFailed);
    return false;
}

} // namespace admin
