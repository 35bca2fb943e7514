#pragma once
// The module handle of Zelta.cpl itself, whose resources the sheet and the applet record load:
// the linker's symbol for the library's own image, so that no entry point needs to record it.

#include <windows.h>

extern "C" IMAGE_DOS_HEADER __ImageBase;

namespace admin::win {

inline HINSTANCE ThisLibrary() {
    return reinterpret_cast<HINSTANCE>(&__ImageBase);
}

} // namespace admin::win
