#pragma once
// The platform's libraries that the system loads by name at run time ("rasapi32.dll",
// "netapi32.dll", "tyrsieve.dll"), looked up only in the application's library directory: the
// directory of the binary that holds the caller's code (NorvoHlp, Zelta, or the program itself).
// Never the current directory or the search path, so that nobody can slip a library of the same
// name in. On Linux each is a shared library named lib<name>.so (the platform name in lower case,
// without ".dll"); on Windows it is the system's own library of that name.

#include <cstdint>
#include <string>
#include <string_view>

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
std::string FindModulePath(const void* address);

/// How ModuleDirectory finds a binary's path; tests replace it to stand for a lookup that fails.
using ModulePathFinder = std::string (*)(const void* address);
inline ModulePathFinder& ModulePathFinderHook() {
    static ModulePathFinder finder = &FindModulePath;
    return finder;
}

/// The directory of the binary that holds `address`, without a trailing separator; empty when it
/// cannot be found. Never the current directory in its place: a library of the same name there
/// would be loaded instead.
inline std::string ModuleDirectory(const void* address) {
    std::string path = ModulePathFinderHook()(address);
#ifdef _WIN32
    std::size_t slash = path.find_last_of("\\/");
#else
    std::size_t slash = path.rfind('/');
#endif
    return slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
}

/// The running program's file, or empty when the system cannot tell.
std::string ProgramPath();

/// The file name of the platform library `platformName`: "rasapi32.dll" -> "librasapi32.so" on Linux.
std::string SystemLibraryFileName(std::string_view platformName);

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
    bool Load(std::string_view platformName, const void* moduleAddress);

    /// Loads the library file at `path`, of this system's own build. With `keepMapped`, its code
    /// stays mapped after it is freed until the process ends (a library whose global state cannot
    /// be torn down). On failure `ErrorText()` says why.
    bool LoadFile(const std::string& path, bool keepMapped = false);

    /// The address of the exported function `name`, or null.
    template <class Function> Function Find(const char* name) const {
        return reinterpret_cast<Function>(FindAddress(name));
    }
    void* FindAddress(const char* name) const;

    void Free();

    explicit operator bool() const { return m_handle != nullptr; }
    std::uint32_t Error() const { return m_error; }
    const std::string& ErrorText() const { return m_errorText; }

private:
    void* m_handle = nullptr;
    std::uint32_t m_error = 0;
    std::string m_errorText;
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
