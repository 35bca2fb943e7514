#pragma once
// A deliverable (libZelta.so, libNorvoHlp.so) loaded by its file name from the directory of the
// `norvo` command, for the length of one subcommand. The library keeps a settings store of its
// own, so a store given to the command is handed to it through NORVO_REGISTRY before it is loaded.

#include "hosts/Command.h"
#include "platform/Registry.h"
#include "platform/SystemLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/stat.h>

// The private library folder of an installed copy, relative to the folder of `norvo`; the build
// passes the one it installs to.
#ifndef NORVO_PRIVATE_LIBRARY_DIR
#define NORVO_PRIVATE_LIBRARY_DIR "../lib/norvo"
#endif

namespace hosts {

/// Why a deliverable could not be loaded when the program's own folder is unknown.
inline constexpr char kNoProgramFolder[] = "cannot find the folder of the norvo program";

/// Where the deliverable `fileName` is: beside the `norvo` program (a build tree), else in the
/// private library folder of an installed copy (/usr/bin/norvo -> /usr/lib/norvo). Both are fixed
/// relative to the program file itself (a symbolic link to it elsewhere does not count), never a
/// search path. Loading by name through the program's run path would do the same, but a sanitizer
/// build's dlopen wrapper loses the caller's run path. Empty when the program's folder cannot be
/// found.
inline std::string ProductLibraryPath(std::string_view fileName) {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    static const char marker = 0; // any address inside the program
    const std::string home = error ? platform::ModuleDirectory(&marker) : program.parent_path().string();
    if (home.empty())
        return {};
    const std::string beside = home + "/" + std::string(fileName);
    const std::string installed = home + "/" NORVO_PRIVATE_LIBRARY_DIR "/" + std::string(fileName);
    struct stat info {};
    if (stat(beside.c_str(), &info) != 0 && stat(installed.c_str(), &info) == 0)
        return installed;
    return beside;
}

class ProductLibrary {
public:
    explicit ProductLibrary(std::string_view fileName) {
        HandStoreToLibraries();
        std::string path = ProductLibraryPath(fileName);
        if (path.empty()) {
            m_error = kNoProgramFolder;
            return;
        }
        // The applet library carries Qt, whose global state cannot be torn down while the process
        // runs: the handle is released at the end, but the code stays mapped until the process ends.
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!m_handle) {
            const char* why = dlerror();
            m_error = why ? why : path;
        }
    }
    ProductLibrary(const ProductLibrary&) = delete;
    ProductLibrary& operator=(const ProductLibrary&) = delete;
    ~ProductLibrary() {
        if (m_handle)
            dlclose(m_handle);
    }

    explicit operator bool() const { return m_handle != nullptr; }
    const std::string& Error() const { return m_error; }
    template <class Function> Function Find(const std::string& symbol) const {
        return m_handle ? reinterpret_cast<Function>(dlsym(m_handle, symbol.c_str())) : nullptr;
    }

private:
    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace hosts
