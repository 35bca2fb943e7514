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

/// The directory of the binary that holds `address`, without a trailing slash.
std::string ModuleDirectory(const void* address);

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
    /// `moduleAddress`. On failure `Error()` is ERROR_MOD_NOT_FOUND when there is no such file,
    /// else ERROR_BAD_EXE_FORMAT.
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
