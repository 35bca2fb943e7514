// What an open folder does the same way on every platform: it moves, and it closes when it ends.
#include "platform/FileSystem.h"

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

void FirstBytesReader::ReadOne(const OpenFolder& folder, std::size_t i, const FolderEntry& entry,
                               std::ptrdiff_t& result) {
    ReadOnlyFile file = folder.OpenListedFile(entry);
    // Slot i of the shared buffer starts at i * m_bytesEach: with 512 bytes each, entry 2 is read
    // to offset 1024.
    result = file ? file.Read(m_buffers.data() + i * m_bytesEach, m_bytesEach) : -1;
    if (result < 0)
        result = -1;
}

// `results` and the buffer need a slot for every entry, since no size is compared here.
void FirstBytesReader::ReadOneByOne(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                                    std::span<std::ptrdiff_t> results) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        ReadOne(folder, i, *entries[i], results[i]);
}

} // namespace platform
