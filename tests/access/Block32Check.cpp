// Built with -m32 by the layout check: the variable block as a 32-bit script host lays it out,
// byte by byte, and a run of the two operations on it. Exits 0 when everything holds.

#include "access/InstallerVariableBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

using hlp::InstallerVariableBlock;

namespace {

int failures = 0;

void Check(bool ok, const char* what) {
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

void Put32(unsigned char* p, std::uint32_t v) {
    std::memcpy(p, &v, 4);
}
std::uint32_t Get32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

} // namespace

int main() {
    static_assert(sizeof(void*) == 4, "the layout check needs a 32-bit build");
    Check(offsetof(InstallerVariableBlock, maxVariables) == 8, "maximum variables at 8");
    Check(offsetof(InstallerVariableBlock, nameSlotWidth) == 12, "name slot width at 12");
    Check(offsetof(InstallerVariableBlock, valueSlotWidth) == 16, "value slot width at 16");
    Check(offsetof(InstallerVariableBlock, variableCount) == 20, "variable count at 20");
    Check(offsetof(InstallerVariableBlock, nameTable) == 24, "name table at 24");
    Check(offsetof(InstallerVariableBlock, valueTable) == 28, "value table at 28");
    Check(offsetof(InstallerVariableBlock, parameter) == 40, "parameter string at 40");

    // A block written the way a 32-bit host writes it: raw bytes at the offsets.
    char names[4 * 16] = {};
    char values[4 * 8] = {};
    std::strcpy(names, "%WEBPORT%");
    std::strcpy(values, "8080");
    // The bytes of a block object, written through unsigned char as the host would lay them out.
    InstallerVariableBlock object;
    auto* raw = reinterpret_cast<unsigned char*>(&object);
    std::memset(raw, 0xA5, sizeof object);
    Put32(raw + 8, 4);
    Put32(raw + 12, 16);
    Put32(raw + 16, 8);
    Put32(raw + 20, 1);
    Put32(raw + 24, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(names)));
    Put32(raw + 28, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(values)));
    Put32(raw + 40, 0);
    InstallerVariableBlock* block = &object;

    char out[32];
    hlp::GetScriptVariable(block, "WEBPORT", out, sizeof out);
    Check(std::strcmp(out, "8080") == 0, "read WEBPORT");
    hlp::SetScriptVariable(block, "WEBPORT", "3128");
    Check(Get32(raw + 20) == 1 && std::strcmp(values, "3128") == 0, "replace WEBPORT in place");
    hlp::SetScriptVariable(block, "PROCESSOR", "PENTIUM-AND-MORE");
    Check(Get32(raw + 20) == 2, "append bumps the count at offset 20");
    Check(std::strcmp(names + 16, "%PROCESSOR%") == 0, "appended name in slot 1");
    Check(std::strcmp(values + 8, "PENTIUM") == 0, "appended value cut to its 8-byte slot");
    hlp::SetScriptVariable(block, "C", "c");
    hlp::SetScriptVariable(block, "D", "d");
    hlp::SetScriptVariable(block, "E", "e");
    Check(Get32(raw + 20) == 4, "a full table stays full");
    for (int i = 0; i < 8; ++i)
        Check(raw[i] == 0xA5 && raw[32 + i] == 0xA5, "host's bytes untouched");

    if (failures == 0)
        std::printf("32-bit variable block: layout and operations hold\n");
    return failures == 0 ? 0 : 1;
}
