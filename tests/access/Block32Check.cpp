// Built with -m32 -static and run natively or under qemu-i386: the two operations on a variable
// block laid out byte by byte as a 32-bit script host writes it (the offsets themselves are
// checked at compile time in Block32Layout.cpp). Exits 0 when everything holds.

#include "access/InstallerVariableBlock.h"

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

int main(int argc, char** argv) {
    // The probe that tells whether this program runs at all: a kernel that refuses it may leave it
    // to the shell, which fails some other way.
    if (argc > 1 && std::strcmp(argv[1], "--probe") == 0) {
        std::printf("i386 program runs\n");
        return 0;
    }
    static_assert(sizeof(void*) == 4, "the operations check needs a 32-bit build");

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
        std::printf("32-bit variable block: operations hold\n");
    return failures == 0 ? 0 : 1;
}
