#pragma once
// The installer script host's parameter block and the two operations through which every
// installer export reads and writes the script's variables.
//
// The block is laid out natively: in a 32-bit build (4-byte pointers) its fields sit exactly where
// the script host expects them (8, 12, 16, 20, 24, 28, 40); in a 64-bit build the pointers grow and
// the fields after them move, as they do for any native host. Variable names are the keyword
// enclosed in percent signs ("%WEBPORT%"); names and values are NUL-terminated 8-bit texts in
// fixed-width slots.
//
// This unit depends on nothing but the language so that the layout check can build it with -m32.

#include <cstddef>
#include <cstdint>

namespace hlp {

struct InstallerVariableBlock {
    std::uint8_t hostReserved[8]; // the host's; never read or written here
    std::uint32_t maxVariables;   // slots in the name and value tables
    std::uint32_t nameSlotWidth;  // bytes per name slot
    std::uint32_t valueSlotWidth; // bytes per value slot
    std::uint32_t variableCount;  // slots in use
    char* nameTable;
    char* valueTable;
    std::uint8_t hostReserved2[8]; // the host's; never read or written here
    const char* parameter;         // the script's parameter string, or null; read by WiseGetCPU only
};

#if UINTPTR_MAX == 0xFFFFFFFFu
static_assert(offsetof(InstallerVariableBlock, maxVariables) == 8);
static_assert(offsetof(InstallerVariableBlock, nameSlotWidth) == 12);
static_assert(offsetof(InstallerVariableBlock, valueSlotWidth) == 16);
static_assert(offsetof(InstallerVariableBlock, variableCount) == 20);
static_assert(offsetof(InstallerVariableBlock, nameTable) == 24);
static_assert(offsetof(InstallerVariableBlock, valueTable) == 28);
static_assert(offsetof(InstallerVariableBlock, parameter) == 40);
static_assert(sizeof(InstallerVariableBlock) == 44);
#endif

/// The full name ("%" keyword "%" and its NUL) is built in a work area of this many bytes, so a
/// keyword has at most kMaxKeywordLength characters. A longer keyword names no variable: it is
/// neither read nor written.
constexpr std::size_t kNameWorkArea = 32;
constexpr std::size_t kMaxKeywordLength = kNameWorkArea - 3;

/// Copies the value of the variable named by `keyword` into `out` (`outSize` bytes, NUL included),
/// cut to fit both the value slot and `out`. A missing variable, or a keyword that is too long,
/// gives the empty text. `outSize` 0 writes nothing.
void GetScriptVariable(const InstallerVariableBlock* block, const char* keyword, char* out, std::size_t outSize);

/// Gives the variable named by `keyword` the text `value`, cut to fit the value slot. A new
/// variable is appended while the table has room and its name fits a name slot; otherwise the
/// value is dropped without notice, as it is for a keyword that is too long. The lowest slot of a
/// name is the one read and written.
void SetScriptVariable(InstallerVariableBlock* block, const char* keyword, const char* value);

} // namespace hlp
