#pragma once
// Cutting many index lines on two threads, for the load of a large index.
//
// CacheBlockCutter::Cut hands the sink exactly what CutLinesOnOneThread does: every line of the
// piece, each once, in the piece's order, with what ParseIndexLine gives for it, every call on
// the calling thread, and it stops where the sink first says false. Only the cutting is shared:
// the piece is cut into blocks of whole lines; this thread takes blocks from the front line by
// line, a second thread cuts blocks from the back, until they meet; then this thread hands on
// the lines the other cut, in their order. Neither waits long for the other, however the two
// are scheduled.

#include "cache/CacheIndexLine.h"

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace cache {

/// Where cut lines go.
class IndexLineSink {
public:
    virtual ~IndexLineSink() = default;
    /// The next line, without its LF, and what cutting it gave; false ends the cut.
    virtual bool TakeLine(std::string_view line, const ParsedLine& parsed) = 0;
    /// Memory the sink will write soon, for the other thread to touch first; the sink does not
    /// use it until ReturnRoom. Empty: nothing to touch.
    virtual std::span<char> LendRoom() { return {}; }
    virtual void ReturnRoom() {}
};

/// The plain cutter: the lines of `wholeLines` (each ended by an LF; what follows the last LF is
/// not looked at), cut and handed on one by one. False when the sink said false.
bool CutLinesOnOneThread(std::string_view wholeLines, IndexLineSink& sink);

/// The two-thread cutter; keeps its room for the lines of the blocks from one piece to the next.
class CacheBlockCutter {
public:
    /// Blocks of at least `blockBytes` (a block ends at the first LF from there).
    explicit CacheBlockCutter(std::size_t blockBytes) : m_blockBytes(blockBytes) {}

    /// The lines of `wholeLines` (each ended by an LF); false when the sink said false.
    bool Cut(std::string_view wholeLines, IndexLineSink& sink);

private:
    std::size_t m_blockBytes;
    std::vector<std::size_t> m_blockBounds; // where the blocks start, and the end
    std::vector<std::vector<ParsedLine>> m_blockLines; // the lines of each block cut by the second thread
};

} // namespace cache
