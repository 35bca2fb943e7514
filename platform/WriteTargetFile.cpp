// The one-call form of TargetFile, the same on every platform.
#include "platform/TargetFile.h"

namespace platform {

bool WriteTargetFile(const std::string& path, std::string_view bytes, NewFileMode mode, std::string* error,
                     LinkRule links) {
    TargetFile file;
    if (!file.Open(path, mode, error, links))
        return false;
    file.Write(bytes);
    return file.Commit(error);
}

} // namespace platform
