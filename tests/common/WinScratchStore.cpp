// The test store on Windows: the registry itself, through the product's backend (its 32-bit
// view), below a scratch key of HKLM\Software that each connection shows as HKEY_LOCAL_MACHINE,
// so that the tables' paths ("Software\Test", the gateway's own keys) never meet real settings.

#include "tests/common/TableSupport.h"

#include <atomic>

namespace testing_support {
namespace {

using platform::DWORD;
using platform::HKEY;
using platform::LONG;
using platform::REGSAM;
using platform::Registry;

// Named before windows.h makes macros of the same names.
constexpr HKEY kLocalMachine = platform::HKEY_LOCAL_MACHINE;
constexpr REGSAM kAllAccess = platform::KEY_ALL_ACCESS;
constexpr LONG kSuccess = platform::ERROR_SUCCESS;

} // namespace
} // namespace testing_support

#include <windows.h>

namespace testing_support {
namespace {

/// The product's registry backend: the current registry before any test replaces it.
Registry& SystemRegistry() {
    static Registry& system = platform::CurrentRegistry();
    return system;
}

/// One connection: every call goes to the system registry, HKEY_LOCAL_MACHINE meaning the
/// scratch key.
class ScratchConnection final : public Registry {
public:
    ScratchConnection(Registry& system, HKEY root) : m_system(system), m_root(root) {}
    ~ScratchConnection() override { m_system.CloseKey(m_root); }

    LONG OpenKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result) override {
        return m_system.OpenKey(Map(parent), subKey, access, result);
    }
    LONG CreateKey(HKEY parent, std::string_view subKey, std::string_view className, REGSAM access, HKEY* result,
                   bool* created) override {
        return m_system.CreateKey(Map(parent), subKey, className, access, result, created);
    }
    LONG QueryValue(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size) override {
        return m_system.QueryValue(Map(key), name, type, data, size);
    }
    LONG SetValue(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) override {
        return m_system.SetValue(Map(key), name, type, data, size);
    }
    LONG DeleteValue(HKEY key, std::string_view name) override { return m_system.DeleteValue(Map(key), name); }
    // The root key is never closed, as a predefined key is not.
    LONG CloseKey(HKEY key) override {
        return key == kLocalMachine ? kSuccess : m_system.CloseKey(key);
    }
    LONG EnumKey(HKEY key, DWORD index, std::string* name) override {
        return m_system.EnumKey(Map(key), index, name);
    }
    LONG EnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<std::uint8_t>* data) override {
        return m_system.EnumValue(Map(key), index, name, type, data);
    }
    LONG QueryClass(HKEY key, std::string* className) override { return m_system.QueryClass(Map(key), className); }
    LONG DeleteTree(HKEY parent, std::string_view subKey) override {
        return m_system.DeleteTree(Map(parent), subKey);
    }

protected:
    LONG Begin() override { return BeginOn(m_system); }
    LONG Commit() override { return CommitOn(m_system); }
    void Rollback() override { RollbackOn(m_system); }
    LONG Hold() override { return HoldOn(m_system); }
    LONG Release() override { return ReleaseOn(m_system); }

private:
    HKEY Map(HKEY key) const { return key == kLocalMachine ? m_root : key; }

    Registry& m_system;
    HKEY m_root;
};

} // namespace

ScratchStore::ScratchStore(const TempDir&) {
    static std::atomic<int> counter{0};
    m_location = "Software\\NorvoTables-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++);
    HKEY key = 0;
    if (SystemRegistry().CreateKey(kLocalMachine, m_location, "", kAllAccess, &key,
                                   nullptr) == kSuccess)
        SystemRegistry().CloseKey(key);
}

ScratchStore::~ScratchStore() {
    SystemRegistry().DeleteTree(kLocalMachine, m_location);
}

std::unique_ptr<Registry> ScratchStore::Open(std::string* error) const {
    HKEY root = 0;
    LONG rc = SystemRegistry().OpenKey(kLocalMachine, m_location, kAllAccess, &root);
    if (rc != kSuccess) {
        if (error)
            *error = "cannot open the scratch key HKLM\\" + m_location + ": error " + std::to_string(rc);
        return nullptr;
    }
    return std::make_unique<ScratchConnection>(SystemRegistry(), root);
}

bool RunningUnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
}

} // namespace testing_support
