// Libraries loaded at run time on Windows. The platform's own libraries ("rasapi32.dll",
// "netapi32.dll") are loaded from the system folder by full path, never through the search path
// with its current folder.

#include "platform/SystemLibrary.h"

#include <windows.h>

namespace platform {
namespace {

// A null module stands for the program itself, which ProgramPath uses.
std::string ModuleFile(HMODULE module) {
    char buffer[MAX_PATH * 4];
    ::DWORD n = GetModuleFileNameA(module, buffer, sizeof buffer);
    // A result as long as the buffer means that the path was cut; an empty string is returned
    // rather than a wrong path.
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
}

} // namespace

std::string FindModulePath(const void* address) {
    HMODULE module = nullptr;
    // The first flag makes the call read its second argument as an address inside a module, not as
    // a name. The second leaves the reference count alone, so there is nothing to release.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(address), &module))
        return ModuleFile(module);
    return ProgramPath();
}

std::string ProgramPath() {
    return ModuleFile(nullptr);
}

std::string SystemLibraryFileName(std::string_view platformName) {
    return std::string(platformName);
}

// The old library is freed first, so after a failure the object holds none.
bool SystemLibrary::Load(std::string_view platformName, const void*) {
    Free();
    std::string folder = LibraryDirectoryOverride();
    if (folder.empty()) {
        char system[MAX_PATH];
        UINT n = GetSystemDirectoryA(system, sizeof system);
        // When the buffer is too small the call returns the size it needs, and the buffer holds no
        // usable path.
        if (n == 0 || n >= sizeof system) {
            m_error = ERROR_MOD_NOT_FOUND;
            return false;
        }
        folder.assign(system, n);
    }
    std::string path = folder + "\\" + SystemLibraryFileName(platformName);
    // With this flag the library's own dependencies are looked for in its folder instead of the
    // program's.
    m_handle = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!m_handle) {
        ::DWORD error = GetLastError();
        // Callers see just two outcomes: the library is missing, or it is there but cannot be
        // loaded.
        m_error = error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND
                      ? ERROR_MOD_NOT_FOUND
                      : ERROR_BAD_EXE_FORMAT;
    } else {
        m_error = 0;
    }
    return m_handle != nullptr;
}

bool SystemLibrary::LoadFile(const std::string& path, bool keepMapped) {
    Free();
    HMODULE module = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module) {
        m_error = GetLastError();
        m_errorText = path + ": error " + std::to_string(m_error);
        return false;
    }
    // A pinned module stays mapped until the process ends, so addresses taken from it outlast
    // Free.
    if (keepMapped) {
        HMODULE pinned = nullptr;
        GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_PIN, path.c_str(), &pinned);
    }
    m_handle = module;
    m_error = 0;
    return true;
}

void* SystemLibrary::FindAddress(const char* name) const {
    return m_handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

// Resetting the handle makes a second call harmless. Unless the module is held otherwise,
// addresses from FindAddress must not be used afterwards.
void SystemLibrary::Free() {
    if (m_handle)
        FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}

} // namespace platform
