#pragma once
// How the libraries of this system export their functions and how hosts find them: the calling
// convention and visibility of an export, the symbol that carries a documented export name, and a
// library's file name. The one place where the two platforms' binary formats differ for exports.
//
// Windows: exports follow the standard calling convention (the callee removes its arguments) and
// the module-definition file generated from access/ExportNames.h names them, so the export table
// holds the documented names, decorated ones ("_StopService@0") included.
// Linux: an ELF symbol cannot carry "@" (the tools read it as a symbol version), so a decorated
// name is exported with each "@" written as "_" ("_StopService_0"); the linker map generated from
// the same list makes it an alias of the function.

#include <string>
#include <string_view>

#if defined(_WIN32)
#define NORVO_EXPORT extern "C"
#define NORVO_STDCALL __stdcall
#else
#define NORVO_EXPORT extern "C" __attribute__((visibility("default")))
#define NORVO_STDCALL
#endif

namespace platform {

/// The symbol a library of this system exports for the documented export name.
inline std::string ExportedSymbolName(std::string_view name) {
    std::string symbol(name);
#if !defined(_WIN32)
    for (char& c : symbol) {
        if (c == '@')
            c = '_';
    }
#endif
    return symbol;
}

/// The file of the library `base` of this system: "NorvoHlp" -> "libNorvoHlp.so" or "NorvoHlp.dll".
inline std::string ProductLibraryFileName(std::string_view base) {
#if defined(_WIN32)
    return std::string(base) + ".dll";
#else
    return "lib" + std::string(base) + ".so";
#endif
}

} // namespace platform
