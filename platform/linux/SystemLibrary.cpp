// Libraries loaded at run time on Linux: dlopen by full path.

#include "platform/SystemLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string FindModulePath(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname &&
        std::string_view(info.dli_fname).find('/') != std::string_view::npos)
        return info.dli_fname;
    return ProgramPath();
}

std::string ProgramPath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

std::string SystemLibraryFileName(std::string_view platformName) {
    std::string base(platformName);
    for (char& c : base)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

bool SystemLibrary::Load(std::string_view platformName, const void* moduleAddress) {
    Free();
    const std::string& forced = LibraryDirectoryOverride();
    const std::string directory = forced.empty() ? ModuleDirectory(moduleAddress) : forced;
    std::string path = directory + "/" + SystemLibraryFileName(platformName);
    struct stat st {};
    if (directory.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        m_error = ERROR_MOD_NOT_FOUND;
        return false;
    }
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    m_error = m_handle ? 0 : ERROR_BAD_EXE_FORMAT;
    return m_handle != nullptr;
}

bool SystemLibrary::LoadFile(const std::string& path, bool keepMapped) {
    Free();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | (keepMapped ? RTLD_NODELETE : 0));
    if (!m_handle) {
        const char* why = dlerror();
        m_errorText = why ? why : path;
        m_error = ERROR_BAD_EXE_FORMAT;
    }
    return m_handle != nullptr;
}

void* SystemLibrary::FindAddress(const char* name) const {
    return m_handle ? dlsym(m_handle, name) : nullptr;
}

void SystemLibrary::Free() {
    if (m_handle)
        dlclose(m_handle);
    m_handle = nullptr;
}

} // namespace platform
