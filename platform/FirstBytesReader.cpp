// The one-by-one reading of a batch, the same on every platform: where the backend has no ring,
// or the ring cannot take an entry.
#include "platform/FirstBytesReader.h"

namespace platform {

void FirstBytesReader::ReadOne(const OpenFolder& folder, std::size_t i, const FolderEntry& entry,
                               std::ptrdiff_t& result) {
    ReadOnlyFile file = folder.OpenListedFile(entry);
    result = file ? file.Read(m_buffers.data() + i * m_bytesEach, m_bytesEach) : -1;
    if (result < 0)
        result = -1;
}

void FirstBytesReader::ReadOneByOne(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                                    std::span<std::ptrdiff_t> results) {
    for (std::size_t i = 0; i < entries.size(); ++i)
        ReadOne(folder, i, *entries[i], results[i]);
}

} // namespace platform
