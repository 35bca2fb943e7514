#pragma once
// A deliverable (libZelta.so, libNorvoHlp.so) loaded by its file name from the directory of the
// `norvo` command, for the length of one subcommand. The library keeps a settings store of its
// own, so a store given to the command is handed to it through NORVO_REGISTRY before it is loaded.

#include "hosts/Command.h"
#include "platform/Registry.h"
#include "platform/SystemLibrary.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <string_view>

namespace hosts {

class ProductLibrary {
public:
    explicit ProductLibrary(std::string_view fileName) {
        HandStoreToLibraries();
        std::string path = platform::ModuleDirectory(reinterpret_cast<const void*>(&ProductLibrary::Marker)) + "/" +
                           std::string(fileName);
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
    static void Marker() {}

    void* m_handle = nullptr;
    std::string m_error;
};

} // namespace hosts
