#include "platform/Registry.h"
#include "platform/Text.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <utility>

namespace platform {
namespace {

/// Stands in for a store that could not be opened: every call fails, nothing is touched.
class UnavailableRegistry final : public Registry {
public:
    LONG OpenKey(HKEY, std::string_view, REGSAM, HKEY*) override { return ERROR_BADDB; }
    LONG CreateKey(HKEY, std::string_view, std::string_view, REGSAM, HKEY*, bool*) override { return ERROR_BADDB; }
    LONG QueryValue(HKEY, std::string_view, DWORD*, std::uint8_t*, DWORD*) override { return ERROR_BADDB; }
    LONG SetValue(HKEY, std::string_view, DWORD, const std::uint8_t*, DWORD) override { return ERROR_BADDB; }
    LONG DeleteValue(HKEY, std::string_view) override { return ERROR_BADDB; }
    LONG CloseKey(HKEY) override { return ERROR_INVALID_HANDLE; }
    LONG EnumKey(HKEY, DWORD, std::string*) override { return ERROR_BADDB; }
    LONG EnumValue(HKEY, DWORD, std::string*, DWORD*, std::vector<std::uint8_t>*) override { return ERROR_BADDB; }
    LONG QueryClass(HKEY, std::string*) override { return ERROR_BADDB; }
    LONG DeleteTree(HKEY, std::string_view) override { return ERROR_BADDB; }
    bool Writable() const override { return false; }

protected:
    LONG Begin() override { return ERROR_BADDB; }
    LONG Commit() override { return ERROR_BADDB; }
    void Rollback() override {}
};

struct State {
    std::mutex mutex;
    std::string path;
    std::unique_ptr<Registry> opened;
    Registry* override = nullptr;
    std::string error;
};

State& Shared() {
    static State state;
    return state;
}

} // namespace

std::string DefaultRegistryPath() {
    if (const char* env = std::getenv("NORVO_REGISTRY"); env && *env)
        return env;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        return std::string(xdg) + "/norvo/registry.db";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/norvo/registry.db";
}

std::string GivenStoreFolder() {
    std::string path;
    {
        State& s = Shared();
        std::lock_guard lock(s.mutex);
        path = s.path;
    }
    if (const char* env = std::getenv("NORVO_REGISTRY"); path.empty() && env)
        path = env;
    if (path.empty())
        return {};
    std::error_code failed;
    std::filesystem::path absolute = std::filesystem::absolute(path, failed);
    if (failed)
        return {};
    std::string folder = absolute.lexically_normal().parent_path().string();
    return folder.ends_with('/') ? folder : folder + "/";
}

namespace {

/// Opens the store for `mode` unless one is open; the caller holds the lock.
void OpenLocked(State& s, StoreMode mode) {
    if (s.opened)
        return;
    std::string path = s.path.empty() ? DefaultRegistryPath() : s.path;
    s.opened = OpenSqliteRegistry(path, &s.error, mode);
    if (!s.opened)
        s.opened = std::make_unique<UnavailableRegistry>();
}

} // namespace

Registry& CurrentRegistry() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.override)
        return *s.override;
    // A library opens its store the first time it reads or writes; only a write may create it.
    OpenLocked(s, StoreMode::CreateOnFirstWrite);
    return *s.opened;
}

std::string OpenCurrentRegistry(StoreUse use) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (s.override)
        return {};
    std::string path = s.path.empty() ? DefaultRegistryPath() : s.path;
    struct stat st {};
    bool missing = stat(path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
    if (use == StoreUse::Read && missing)
        return "no settings store at " + path;
    if (s.opened && use == StoreUse::Write && missing) {
        // Opened before by a reader: an empty change makes the store.
        if (s.opened->Atomically([] { return ERROR_SUCCESS; }) != ERROR_SUCCESS)
            return "settings store " + path + ": cannot create it";
    }
    OpenLocked(s, use == StoreUse::Write ? StoreMode::ReadWrite : StoreMode::CreateOnFirstWrite);
    return s.error;
}

void SetRegistryPath(const std::string& path) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.path = path;
    s.opened.reset();
    s.error.clear();
}

Registry* SetCurrentRegistry(Registry* registry) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.override, registry);
}

std::string CurrentRegistryPath() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.path.empty() ? DefaultRegistryPath() : s.path;
}

std::string RegistryOpenError() {
    CurrentRegistry();
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.override ? std::string() : s.error;
}

} // namespace platform
