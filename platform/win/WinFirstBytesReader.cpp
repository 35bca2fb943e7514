// The first bytes of many files on Windows, which has no ring here: the files are read one by one.

#include "platform/FirstBytesReader.h"

namespace platform {

FirstBytesReader::FirstBytesReader(std::size_t bytesEach, bool useRing)
    : m_bytesEach(bytesEach), m_buffers(bytesEach * Batch()) {
    (void)useRing;
}

FirstBytesReader::~FirstBytesReader() = default;

void FirstBytesReader::Read(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                            std::span<std::ptrdiff_t> results) {
    ReadOneByOne(folder, entries, results);
}

} // namespace platform
