#pragma once
// Where the tree keeps its items' texts: back to back in chunks that grow from 4 KiB to 1 MiB, a
// text never spanning two, so that an offset (the chunk's number and the place in it) fits in 32
// bits and find can scan a chunk as one run. The largest chunks are cut from slabs of several,
// asked of the system at once (in huge pages where it has them).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace cache {

class CacheTextArena {
public:
    /// A chunk's bytes in use and the item of its first text.
    struct Run {
        std::string_view bytes;
        std::uint32_t firstItem;
    };
    static constexpr std::uint32_t kChunkBits = 20;
    static constexpr std::size_t kMostChunks = std::size_t{1} << (32 - kChunkBits);

    CacheTextArena() = default;
    CacheTextArena(const CacheTextArena&) = delete;
    CacheTextArena& operator=(const CacheTextArena&) = delete;
    CacheTextArena(CacheTextArena&&) = default;
    CacheTextArena& operator=(CacheTextArena&&) = default;

    /// False when `size` bytes fit neither in the last chunk nor in a new one (every chunk
    /// number taken).
    bool HasRoomFor(std::size_t size) const {
        return m_chunkUsed + size <= m_chunkSize || m_chunks.size() < kMostChunks;
    }
    /// Copies a text that HasRoomFor (not empty) and gives its offset; `item` is the item it
    /// belongs to. Throws std::bad_alloc, the arena as it was, when memory runs out.
    std::uint32_t Store(std::string_view text, std::uint32_t item);
    std::string_view At(std::uint32_t offset, std::uint32_t length) const {
        return {m_chunks[offset >> kChunkBits] + (offset & ((1u << kChunkBits) - 1)), length};
    }
    /// Where a text ends in its run.
    static std::uint32_t EndInRun(std::uint32_t offset, std::uint32_t length) {
        return (offset & ((1u << kChunkBits) - 1)) + length;
    }

    std::size_t RunCount() const { return m_chunks.size(); }
    Run RunAt(std::size_t run) const;

    /// Room for texts to come, made now so that another thread may touch its pages (see
    /// CacheTree::LendRoom).
    std::span<char> LendRoom();
    void ReturnRoom() { m_spareLent = false; }
    /// Forgets the room made ahead (a loaded tree grows little more).
    void DropRoom() {
        m_spare = nullptr;
        m_spareLent = false;
    }

    /// Bytes held on the heap.
    std::size_t MemoryBytes() const;

private:
    class Slab {
    public:
        explicit Slab(std::size_t size);
        Slab(Slab&& other) noexcept;
        Slab& operator=(Slab&&) = delete;
        ~Slab();
        /// The next `size` bytes, or nullptr when the slab is full.
        char* Take(std::size_t size) {
            if (m_size - m_used < size)
                return nullptr;
            m_used += size;
            return m_bytes + m_used - size;
        }
        std::size_t Size() const { return m_size; }

    private:
        char* m_bytes;
        std::size_t m_size;
        std::size_t m_used = 0;
    };
    char* TakeLargestChunk();

    std::vector<char*> m_chunks;
    std::vector<std::unique_ptr<char[]>> m_smallChunks;
    std::vector<Slab> m_slabs;
    std::size_t m_chunkUsed = 0;  // bytes used in the last chunk
    std::size_t m_chunkSize = 0;  // the last chunk's size
    std::size_t m_chunkBytes = 0; // all chunks' sizes
    char* m_spare = nullptr; // the next chunk, made ahead (LendRoom)
    bool m_spareLent = false;
    std::vector<std::uint32_t> m_chunkFirstItem; // the first item stored in each chunk
    std::vector<std::uint32_t> m_chunkEnds;      // bytes used in each full chunk (the last: m_chunkUsed)
};

} // namespace cache
