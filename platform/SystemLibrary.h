#pragma once
// The platform's libraries that the system loads by name at run time ("rasapi32.dll",
// "netapi32.dll", "tyrsieve.dll"). On this platform each is a shared library named
// lib<name>.so (the platform name in lower case, without ".dll"), looked up only in the
// application's library directory: the directory of the binary that holds the caller's code
// (NorvoHlp, Zelta, or the program itself). Never the current directory or the search path, so
// that nobody can slip a library of the same name in.
//
// Header only, so that each deliverable carries its own copy without a build dependency.

#include <cstdint>
#include <dlfcn.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

// The platform's error numbers for a library that cannot be loaded.
constexpr std::uint32_t ERROR_MOD_NOT_FOUND = 126;
constexpr std::uint32_t ERROR_BAD_EXE_FORMAT = 193;

/// Set by tests to load the stand-ins from another directory; empty for the real one.
inline std::string& LibraryDirectoryOverride() {
    static std::string directory;
    return directory;
}

/// The path of the binary that holds `address`: the loader's name for it when that is a path,
/// else the program's own file. Empty when neither can be had.
inline std::string FindModulePath(const void* address) {
    Dl_info info{};
    if (dladdr(address, &info) && info.dli_fname &&
        std::string_view(info.dli_fname).find('/') != std::string_view::npos)
        return info.dli_fname;
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

/// How ModuleDirectory finds a binary's path; tests replace it to stand for a lookup that fails.
using ModulePathFinder = std::string (*)(const void* address);
inline ModulePathFinder& ModulePathFinderHook() {
    static ModulePathFinder finder = &FindModulePath;
    return finder;
}

/// The directory of the binary that holds `address`, without a trailing slash; empty when it
/// cannot be found. Never the current directory in its place: a library of the same name there
/// would be loaded instead.
inline std::string ModuleDirectory(const void* address) {
    std::string path = ModulePathFinderHook()(address);
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

/// "rasapi32.dll" -> "librasapi32.so".
inline std::string SystemLibraryFileName(std::string_view platformName) {
    std::string base(platformName);
    for (char& c : base)
        c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (base.size() > 4 && base.compare(base.size() - 4, 4, ".dll") == 0)
        base.resize(base.size() - 4);
    return "lib" + base + ".so";
}

/// One loaded library, freed when the object goes.
class SystemLibrary {
public:
    SystemLibrary() = default;
    SystemLibrary(const SystemLibrary&) = delete;
    SystemLibrary& operator=(const SystemLibrary&) = delete;
    ~SystemLibrary() { Free(); }

    /// Loads `platformName` from the application's library directory of the code at
    /// `moduleAddress`. On failure `Error()` is ERROR_MOD_NOT_FOUND when there is no such file
    /// (or that directory cannot be found), else ERROR_BAD_EXE_FORMAT.
    bool Load(std::string_view platformName, const void* moduleAddress) {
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

    /// The address of the exported function `name`, or null.
    template <class Function> Function Find(const char* name) const {
        return m_handle ? reinterpret_cast<Function>(dlsym(m_handle, name)) : nullptr;
    }

    void Free() {
        if (m_handle)
            dlclose(m_handle);
        m_handle = nullptr;
    }

    explicit operator bool() const { return m_handle != nullptr; }
    std::uint32_t Error() const { return m_error; }

private:
    void* m_handle = nullptr;
    std::uint32_t m_error = 0;
};

/// Finds binaries' paths with `finder` for the lifetime of this object (tests).
class ScopedModulePathFinder {
public:
    explicit ScopedModulePathFinder(ModulePathFinder finder) : m_previous(ModulePathFinderHook()) {
        ModulePathFinderHook() = finder;
    }
    ScopedModulePathFinder(const ScopedModulePathFinder&) = delete;
    ScopedModulePathFinder& operator=(const ScopedModulePathFinder&) = delete;
    ~ScopedModulePathFinder() { ModulePathFinderHook() = m_previous; }

private:
    ModulePathFinder m_previous;
};

/// Loads the stand-ins from `directory` for the lifetime of this object (tests).
class ScopedLibraryDirectory {
public:
    explicit ScopedLibraryDirectory(std::string directory) : m_previous(LibraryDirectoryOverride()) {
        LibraryDirectoryOverride() = std::move(directory);
    }
    ScopedLibraryDirectory(const ScopedLibraryDirectory&) = delete;
    ScopedLibraryDirectory& operator=(const ScopedLibraryDirectory&) = delete;
    ~ScopedLibraryDirectory() { LibraryDirectoryOverride() = m_previous; }

private:
    std::string m_previous;
};

} // namespace platform
