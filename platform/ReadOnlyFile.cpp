// What a file opened for reading does the same way on every platform: it moves, and it closes
// when it ends.
#include "platform/ReadOnlyFile.h"

#include <utility>

namespace platform {

ReadOnlyFile::ReadOnlyFile(ReadOnlyFile&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

ReadOnlyFile& ReadOnlyFile::operator=(ReadOnlyFile&& other) noexcept {
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

ReadOnlyFile::~ReadOnlyFile() {
    Close();
}

} // namespace platform
