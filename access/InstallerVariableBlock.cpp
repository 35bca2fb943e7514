#include "access/InstallerVariableBlock.h"

#include <cstring>

namespace hlp {
namespace {

/// Builds "%keyword%" in `name`; false when the keyword does not fit the work area.
bool BuildName(const char* keyword, char (&name)[kNameWorkArea], std::size_t* length) {
    if (!keyword)
        return false;
    std::size_t n = strnlen(keyword, kMaxKeywordLength + 1);
    if (n > kMaxKeywordLength)
        return false;
    name[0] = '%';
    std::memcpy(name + 1, keyword, n);
    name[n + 1] = '%';
    name[n + 2] = '\0';
    *length = n + 2;
    return true;
}

bool HasTables(const InstallerVariableBlock* block) {
    return block && block->nameTable && block->valueTable && block->nameSlotWidth > 0 && block->valueSlotWidth > 0;
}

/// The slots that may be walked: those in use, never more than the table holds.
std::uint32_t SlotsInUse(const InstallerVariableBlock* block) {
    return block->variableCount < block->maxVariables ? block->variableCount : block->maxVariables;
}

char* NameSlot(const InstallerVariableBlock* block, std::uint32_t i) {
    return block->nameTable + std::size_t{i} * block->nameSlotWidth;
}

char* ValueSlot(const InstallerVariableBlock* block, std::uint32_t i) {
    return block->valueTable + std::size_t{i} * block->valueSlotWidth;
}

/// The first slot holding exactly `name`, or -1. A slot's text ends at its NUL or its width.
long FindSlot(const InstallerVariableBlock* block, const char* name, std::size_t length) {
    std::uint32_t count = SlotsInUse(block);
    for (std::uint32_t i = 0; i < count; ++i) {
        const char* slot = NameSlot(block, i);
        std::size_t slotLength = strnlen(slot, block->nameSlotWidth);
        if (slotLength == length && std::memcmp(slot, name, length) == 0)
            return static_cast<long>(i);
    }
    return -1;
}

/// Copies `text` into a slot of `width` bytes, cut to width - 1 characters, NUL-terminated.
void CopyIntoSlot(char* slot, std::size_t width, const char* text) {
    std::size_t n = strnlen(text, width - 1);
    std::memmove(slot, text, n);
    slot[n] = '\0';
}

} // namespace

void GetScriptVariable(const InstallerVariableBlock* block, const char* keyword, char* out, std::size_t outSize) {
    if (!out || outSize == 0)
        return;
    out[0] = '\0';
    char name[kNameWorkArea];
    std::size_t length = 0;
    if (!HasTables(block) || !BuildName(keyword, name, &length))
        return;
    long i = FindSlot(block, name, length);
    if (i < 0)
        return;
    const char* value = ValueSlot(block, static_cast<std::uint32_t>(i));
    std::size_t limit = outSize - 1;
    std::size_t n = strnlen(value, block->valueSlotWidth < limit ? block->valueSlotWidth : limit);
    std::memmove(out, value, n);
    out[n] = '\0';
}

void SetScriptVariable(InstallerVariableBlock* block, const char* keyword, const char* value) {
    char name[kNameWorkArea];
    std::size_t length = 0;
    if (!HasTables(block) || !value || !BuildName(keyword, name, &length))
        return;
    long found = FindSlot(block, name, length);
    std::uint32_t i = 0;
    if (found >= 0) {
        i = static_cast<std::uint32_t>(found);
    } else {
        i = block->variableCount;
        // A name cut to the slot could never be found again: such a variable is dropped like one
        // that finds the table full.
        if (i >= block->maxVariables || length + 1 > block->nameSlotWidth)
            return;
        std::memcpy(NameSlot(block, i), name, length + 1);
        block->variableCount = i + 1;
    }
    CopyIntoSlot(ValueSlot(block, i), block->valueSlotWidth, value);
}

} // namespace hlp
