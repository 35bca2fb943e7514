#pragma once
// A deliverable (libZelta.so, libNorvoHlp.so) loaded by its file name from the directory of the
// `norvo` command, for the length of one subcommand. The library keeps a settings store of its
// own, so a store given to the command is handed to it through NORVO_REGISTRY before it is loaded.

#include "hosts/Command.h"
#include "platform/Registry.h"
#include "platform/SystemLibrary.h"

#include <filesystem>
#include <string>
#include <string_view>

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
    const std::string program = platform::ProgramPath();
    static const char marker = 0; // any address inside the program
    const std::string home =
        program.empty() ? platform::ModuleDirectory(&marker) : std::filesystem::path(program).parent_path().string();
    if (home.empty())
        return {};
    const std::string beside = home + "/" + std::string(fileName);
    const std::string installed = home + "/" NORVO_PRIVATE_LIBRARY_DIR "/" + std::string(fileName);
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error))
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
        m_library.LoadFile(path, true);
    }
    ProductLibrary(const ProductLibrary&) = delete;
    ProductLibrary& operator=(const ProductLibrary&) = delete;

    explicit operator bool() const { return static_cast<bool>(m_library); }
    const std::string& Error() const { return m_error.empty() ? m_library.ErrorText() : m_error; }
    template <class Function> Function Find(const std::string& symbol) const {
        return m_library.Find<Function>(symbol.c_str());
    }

private:
    platform::SystemLibrary m_library;
    std::string m_error;
};

} // namespace hosts
