#include "cache/CacheBlockCutter.h"

#include "cache/CacheSecondThread.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>

namespace cache {

bool CutLinesOnOneThread(std::string_view bytes, IndexLineSink& sink) {
    // Lengths are kept in 32 bits; the tree keeps no text of more than 256 MiB anyway.
    constexpr std::size_t kMostParsed = std::numeric_limits<std::uint32_t>::max();
    while (!bytes.empty()) {
        const void* newline = std::memchr(bytes.data(), '\n', bytes.size());
        if (!newline)
            break;
        auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data());
        const std::string_view line = bytes.substr(0, std::min(length, kMostParsed));
        if (!sink.TakeLine(line, ParseIndexLine(line)))
            return false;
        bytes.remove_prefix(length + 1);
    }
    return true;
}

bool CacheBlockCutter::Cut(std::string_view bytes, IndexLineSink& sink) {
    // Cutting a line into its parts costs more than adding it to the tree, so that is what the
    // second thread takes.
    const std::size_t lineEnd = bytes.size();
    std::vector<std::size_t>& bounds = m_blockBounds;
    bounds.assign(1, 0);
    while (bounds.back() < lineEnd) {
        const std::size_t from = bounds.back() + m_blockBytes;
        const void* newline = from < lineEnd ? std::memchr(bytes.data() + from, '\n', lineEnd - from) : nullptr;
        bounds.push_back(newline ? static_cast<std::size_t>(static_cast<const char*>(newline) - bytes.data()) + 1
                                 : lineEnd);
    }
    const auto blocks = static_cast<std::uint32_t>(bounds.size() - 1);
    if (m_blockLines.size() < blocks)
        m_blockLines.resize(blocks);
    const auto block = [&](std::uint32_t i) { return bytes.substr(bounds[i], bounds[i + 1] - bounds[i]); };

    // Blocks claimed from the front (high half) and the back (low half), in one word so that
    // the two ends never cross.
    std::atomic<std::uint64_t> claims{blocks};
    const auto claimFront = [&claims]() -> std::optional<std::uint32_t> {
        std::uint64_t now = claims.load();
        for (;;) {
            const auto front = static_cast<std::uint32_t>(now >> 32);
            const auto back = static_cast<std::uint32_t>(now);
            if (front == back)
                return std::nullopt;
            if (claims.compare_exchange_weak(now, now + (std::uint64_t{1} << 32)))
                return front;
        }
    };
    // 0: not cut yet; 1: cut; 2: could not be cut (no room), taken line by line instead.
    const std::unique_ptr<std::atomic<std::uint8_t>[]> cut(new std::atomic<std::uint8_t>[blocks]());
    // Fresh pages cost a fault each on their first touch: the other thread touches those the
    // sink will write next, before it starts cutting.
    const std::span<char> room = sink.LendRoom();
    const auto cutFromBack = [&]() noexcept {
        if (!room.empty())
            std::memset(room.data(), 0, room.size());
        std::uint64_t now = claims.load();
        for (;;) {
            const auto front = static_cast<std::uint32_t>(now >> 32);
            const auto back = static_cast<std::uint32_t>(now);
            if (front == back)
                return;
            if (!claims.compare_exchange_weak(now, now - 1))
                continue;
            now -= 1;
            const std::uint32_t i = back - 1;
            std::uint8_t state = 1;
            try {
                std::vector<ParsedLine>& lines = m_blockLines[i];
                lines.clear();
                std::string_view rest = block(i);
                while (!rest.empty()) {
                    const auto length = static_cast<std::size_t>(
                        static_cast<const char*>(std::memchr(rest.data(), '\n', rest.size())) - rest.data());
                    lines.push_back(ParseIndexLine(rest.substr(0, length)));
                    rest.remove_prefix(length + 1);
                }
            } catch (const std::bad_alloc&) {
                state = 2;
            }
            cut[i].store(state, std::memory_order_release);
            cut[i].notify_one();
        }
    };

    std::uint32_t taken = 0; // blocks this thread took from the front
    {
        struct Return { // the room goes back once the worker has been joined, below
            IndexLineSink& sink;
            ~Return() { sink.ReturnRoom(); }
        };
        const Return returnRoom{sink};
        // Without a thread of its own the worker runs once this one has taken every block, and
        // finds none left.
        SecondThread worker(cutFromBack);
        while (const std::optional<std::uint32_t> i = claimFront()) {
            if (!CutLinesOnOneThread(block(*i), sink)) {
                claims.store(0); // nothing more for the worker, which is joined on the way out
                return false;
            }
            taken = *i + 1;
        }
    }
    for (std::uint32_t i = taken; i < blocks; ++i) {
        cut[i].wait(0, std::memory_order_acquire);
        if (cut[i].load(std::memory_order_acquire) == 2) {
            if (!CutLinesOnOneThread(block(i), sink))
                return false;
            continue;
        }
        const std::string_view lines = block(i);
        std::size_t at = 0;
        for (const ParsedLine& parsed : m_blockLines[i]) {
            if (!sink.TakeLine(lines.substr(at, parsed.length), parsed))
                return false;
            at += parsed.length + 1;
        }
    }
    return true;
}

} // namespace cache
