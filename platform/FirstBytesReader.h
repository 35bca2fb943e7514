#pragma once
// The first bytes of many files of an open folder, as the cache refresh reads them.

#include "platform/OpenFolder.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// The first bytes of many files of one open folder, read together. Where the system offers a
/// submission ring (io_uring on Linux), the opening, reading and closing of a batch of files take
/// one system call rather than three a file; elsewhere the files are read one by one. A file is
/// opened as OpenListedFile opens it. One reader serves one thread at a time.
class FirstBytesReader {
public:
    /// `bytesEach`: the most read of each file. `useRing` false reads one by one whatever the
    /// system offers.
    explicit FirstBytesReader(std::size_t bytesEach, bool useRing = true);
    ~FirstBytesReader();
    FirstBytesReader(const FirstBytesReader&) = delete;
    FirstBytesReader& operator=(const FirstBytesReader&) = delete;

    /// Reads the start of each entry of `folder` with one read: `results[i]` is the number of
    /// bytes read (fewer than asked only at the file's end, or on a file system that gives short
    /// reads), 0 for an empty file, -1 for an entry that cannot be opened or read. `entries` and
    /// `results` have the same size, at most Batch().
    void Read(const OpenFolder& folder, std::span<const FolderEntry* const> entries, std::span<std::ptrdiff_t> results);
    /// What was read of entry `i` of the last Read.
    std::string_view Bytes(std::size_t i, std::ptrdiff_t result) const {
        return result > 0 ? std::string_view(m_buffers.data() + i * m_bytesEach, static_cast<std::size_t>(result))
                          : std::string_view();
    }
    /// The most entries one Read takes.
    static constexpr std::size_t Batch() { return 64; }
    /// Whether the files are read through the ring.
    bool Batched() const { return m_ring != nullptr; }

private:
    /// Entry `i` of a batch, read by itself into its place in the buffers.
    void ReadOne(const OpenFolder& folder, std::size_t i, const FolderEntry& entry, std::ptrdiff_t& result);
    void ReadOneByOne(const OpenFolder& folder, std::span<const FolderEntry* const> entries,
                      std::span<std::ptrdiff_t> results);

    std::size_t m_bytesEach;
    std::vector<char> m_buffers;
    void* m_ring = nullptr; // the backend's ring, when it has one
};

} // namespace platform
