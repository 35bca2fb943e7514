#include "cache/CacheTextArena.h"

#include "platform/LargeMemory.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

namespace cache {
namespace {

constexpr std::size_t kFirstChunkSize = std::size_t{4} << 10;
constexpr std::size_t kLargestChunkSize = std::size_t{1} << 20;
// An offset holds the place in a chunk in its low bits, and a text never spans two chunks.
static_assert(kLargestChunkSize == std::size_t{1} << CacheTextArena::kChunkBits);

template <typename T>
void RoomForOneMore(std::vector<T>& list) {
    if (list.size() == list.capacity())
        list.reserve(std::max<std::size_t>(16, list.capacity() * 2));
}

} // namespace

CacheTextArena::Slab::Slab(std::size_t size) : m_bytes(platform::LargeAllocator<char>().allocate(size)), m_size(size) {}

CacheTextArena::Slab::Slab(Slab&& other) noexcept
    : m_bytes(std::exchange(other.m_bytes, nullptr)), m_size(other.m_size), m_used(other.m_used) {}

CacheTextArena::Slab::~Slab() {
    if (m_bytes != nullptr)
        platform::LargeAllocator<char>().deallocate(m_bytes, m_size);
}

std::uint32_t CacheTextArena::Store(std::string_view text, std::uint32_t item) {
    if (m_chunkUsed + text.size() > m_chunkSize) {
        // Chunks grow from small (a tree of a few items) to 1 MiB (a million documents).
        std::size_t size = m_chunkSize == 0 ? kFirstChunkSize : std::min(m_chunkSize * 2, kLargestChunkSize);
        size = std::max(size, text.size());
        // Room first, so that memory running out leaves the arena as it was.
        RoomForOneMore(m_chunks);
        RoomForOneMore(m_chunkFirstItem);
        RoomForOneMore(m_chunkEnds);
        char* chunk = nullptr;
        if (size == kLargestChunkSize) {
            chunk = m_spare != nullptr && !m_spareLent ? std::exchange(m_spare, nullptr) : TakeLargestChunk();
            if (chunk == nullptr)
                throw std::bad_alloc();
        } else {
            RoomForOneMore(m_smallChunks);
            m_smallChunks.push_back(std::make_unique_for_overwrite<char[]>(size));
            chunk = m_smallChunks.back().get();
        }
        if (!m_chunks.empty())
            m_chunkEnds.push_back(static_cast<std::uint32_t>(m_chunkUsed));
        m_chunkFirstItem.push_back(item);
        m_chunks.push_back(chunk);
        m_chunkSize = size;
        m_chunkUsed = 0;
        m_chunkBytes += size;
    }
    const auto offset = static_cast<std::uint32_t>(((m_chunks.size() - 1) << kChunkBits) | m_chunkUsed);
    std::memcpy(m_chunks.back() + m_chunkUsed, text.data(), text.size());
    m_chunkUsed += text.size();
    return offset;
}

char* CacheTextArena::TakeLargestChunk() {
    if (!m_slabs.empty()) {
        if (char* chunk = m_slabs.back().Take(kLargestChunkSize))
            return chunk;
    }
    // Slabs grow from 4 MiB to 64 MiB, so that a small tree asks for little.
    constexpr std::size_t kFirstSlab = std::size_t{4} << 20;
    constexpr std::size_t kLargestSlab = std::size_t{64} << 20;
    const std::size_t size = m_slabs.empty() ? kFirstSlab : std::min(m_slabs.back().Size() * 2, kLargestSlab);
    try {
        RoomForOneMore(m_slabs);
        m_slabs.emplace_back(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return m_slabs.back().Take(kLargestChunkSize);
}

std::span<char> CacheTextArena::LendRoom() {
    // Only once the chunks have their largest size (a tree of many items), and once a chunk.
    if (m_spare != nullptr || m_chunkSize < kLargestChunkSize)
        return {};
    m_spare = TakeLargestChunk();
    if (m_spare == nullptr)
        return {};
    m_spareLent = true;
    return {m_spare, kLargestChunkSize};
}

CacheTextArena::Run CacheTextArena::RunAt(std::size_t run) const {
    const std::size_t used = run < m_chunkEnds.size() ? m_chunkEnds[run] : m_chunkUsed;
    return {{m_chunks[run], used}, m_chunkFirstItem[run]};
}

std::size_t CacheTextArena::MemoryBytes() const {
    return m_chunks.capacity() * sizeof(char*) + m_smallChunks.capacity() * sizeof(std::unique_ptr<char[]>) +
           m_slabs.capacity() * sizeof(Slab) + m_chunkBytes + m_chunkFirstItem.capacity() * sizeof(std::uint32_t) +
           m_chunkEnds.capacity() * sizeof(std::uint32_t);
}

} // namespace cache
