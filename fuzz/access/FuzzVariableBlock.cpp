// The two variable operations on a block whose sizes, count and table contents come from the
// input: every read and write must stay inside the tables and the caller's buffer.
#include "access/InstallerVariableBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Turns the input into one variable block and a run of operations on it. Reader hands out the
// bytes in order: four for the limits, then the table contents, then operations until nothing is
// left. The block lives through the whole run, so each operation meets what earlier ones left.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;
    std::uint8_t Byte() {
        if (size == 0)
            return 0;
        --size;
        return *data++;
    }
    std::string Text(std::size_t max) {
        // The length byte is reduced first, then capped by what remains: with max 40, a byte of
        // 200 gives 200 % 41 = 36, or 10 if only 10 bytes are left.
        std::size_t n = Byte() % (max + 1);
        n = n < size ? n : size;
        std::string s(reinterpret_cast<const char*>(data), n);
        data += n;
        size -= n;
        return s;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    std::uint32_t max = in.Byte() % 9;
    std::uint32_t nameWidth = in.Byte() % 48;
    std::uint32_t valueWidth = in.Byte() % 48;
    // May exceed max (11 against 8 at most), so the operations also meet a count larger than the
    // tables.
    std::uint32_t count = in.Byte() % 12;
    // Exactly sized tables (null when empty), so that any stray access is caught.
    std::vector<char> names(std::size_t{max} * nameWidth), values(std::size_t{max} * valueWidth);
    for (auto& c : names)
        c = static_cast<char>(in.Byte());
    for (auto& c : values)
        c = static_cast<char>(in.Byte());
    hlp::InstallerVariableBlock block{};
    block.maxVariables = max;
    block.nameSlotWidth = nameWidth;
    block.valueSlotWidth = valueWidth;
    block.variableCount = count;
    block.nameTable = names.empty() ? nullptr : names.data();
    block.valueTable = values.empty() ? nullptr : values.data();

    // Ends because Text takes at least its length byte on each pass.
    while (in.size > 0) {
        std::string keyword = in.Text(40);
        if (in.Byte() & 1) {
            std::size_t outSize = in.Byte() % 64;
            std::vector<char> out(outSize);
            hlp::GetScriptVariable(&block, keyword.c_str(), out.empty() ? nullptr : out.data(), out.size());
            // The buffer starts zeroed, so this fails only if the call overwrote every byte
            // without leaving a terminator.
            if (!out.empty() && std::memchr(out.data(), 0, out.size()) == nullptr)
                std::abort();
        } else {
            std::string value = in.Text(80);
            std::uint32_t before = block.variableCount;
            hlp::SetScriptVariable(&block, keyword.c_str(), value.c_str());
            if (block.variableCount != before && block.variableCount != before + 1)
                std::abort();
            // A count that began above max may stay there, but must not grow.
            if (block.variableCount > before && block.variableCount > max)
                std::abort();
        }
    }
    return 0;
}
