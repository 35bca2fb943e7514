// What an open folder does the same way on every platform: it moves, and it closes when it ends.
#include "platform/OpenFolder.h"

#include <utility>

namespace platform {

// The descriptor and the system pointer leave the source, so two objects never hold the same ones;
// m_missing is only copied.
OpenFolder::OpenFolder(OpenFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_system(std::exchange(other.m_system, nullptr)),
      m_missing(other.m_missing) {}

OpenFolder& OpenFolder::operator=(OpenFolder&& other) noexcept {
    // Without this test a self-assignment would close the very folder it is meant to keep.
    if (this != &other) {
        Close();
        m_fd = std::exchange(other.m_fd, -1);
        m_system = std::exchange(other.m_system, nullptr);
        m_missing = other.m_missing;
    }
    return *this;
}

OpenFolder::~OpenFolder() {
    Close();
}

} // namespace platform
