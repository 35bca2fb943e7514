// The configuration store on Windows: the real registry through its ANSI functions, so that the
// bytes stored are those the platform's own programs store. The gateway is a 32-bit program, so
// every key is opened in the 32-bit view; a 64-bit build then reads and writes what it reads.
//
// The registry has no transactions: a change lands when its call returns, and `Atomically` runs
// its work without the all-or-nothing guarantee of the SQLite stand-in.

#include "platform/Registry.h"

#include <mutex>
#include <utility>
#include <windows.h>

namespace platform {
namespace {

// windows.h has made the root keys macros of its own type: ours is the number.
constexpr HKEY kLocalMachine = 0x80000002;

::HKEY Native(HKEY key) {
    if (key == kLocalMachine)
        return reinterpret_cast<::HKEY>(static_cast<ULONG_PTR>(static_cast<::LONG>(0x80000002)));
    return reinterpret_cast<::HKEY>(key);
}

HKEY Ours(::HKEY key) {
    return reinterpret_cast<HKEY>(key);
}

::REGSAM View(REGSAM access) {
    return access | KEY_WOW64_32KEY;
}

class WindowsRegistry final : public Registry {
public:
    // Key paths follow the rules every backend shares (ValidKeyPath): the system itself takes a
    // doubled or trailing backslash, and a name longer than the limit, in places.
    LONG OpenKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result) override {
        *result = 0;
        if (!ValidKeyPath(subKey))
            return ERROR_FILE_NOT_FOUND;
        ::HKEY opened = nullptr;
        LONG rc = RegOpenKeyExA(Native(parent), std::string(subKey).c_str(), 0, View(access), &opened);
        *result = rc == ERROR_SUCCESS ? Ours(opened) : 0;
        return rc;
    }

    LONG CreateKey(HKEY parent, std::string_view subKey, std::string_view className, REGSAM access, HKEY* result,
                   bool* created) override {
        *result = 0;
        if (created)
            *created = false;
        if (subKey.empty() || !ValidKeyPath(subKey))
            return ERROR_INVALID_PARAMETER;
        ::HKEY opened = nullptr;
        ::DWORD disposition = 0;
        std::string klass(className);
        LONG rc = RegCreateKeyExA(Native(parent), std::string(subKey).c_str(), 0, klass.empty() ? nullptr : klass.data(),
                                  REG_OPTION_NON_VOLATILE, View(access), nullptr, &opened, &disposition);
        *result = rc == ERROR_SUCCESS ? Ours(opened) : 0;
        if (created)
            *created = rc == ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY;
        return rc;
    }

    LONG QueryValue(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size) override {
        ::DWORD nativeType = 0;
        ::DWORD nativeSize = size ? *size : 0;
        LONG rc = RegQueryValueExA(Native(key), std::string(name).c_str(), nullptr, &nativeType, data,
                                   size ? &nativeSize : nullptr);
        if (type)
            *type = nativeType;
        if (size && (rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA))
            *size = nativeSize;
        return rc;
    }

    LONG SetValue(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) override {
        // Given text that does not end in a zero byte, the system reads the byte after it and,
        // when that is zero, stores it too (a terminator it takes as forgotten). A copy that a
        // non-zero byte follows keeps the stored bytes those given, and the read inside them.
        const bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
        if (text && data && size > 0 && data[size - 1] != 0) {
            std::vector<std::uint8_t> copy(data, data + size);
            copy.push_back(1);
            return RegSetValueExA(Native(key), std::string(name).c_str(), 0, type, copy.data(), size);
        }
        return RegSetValueExA(Native(key), std::string(name).c_str(), 0, type, data, size);
    }

    LONG DeleteValue(HKEY key, std::string_view name) override {
        return RegDeleteValueA(Native(key), std::string(name).c_str());
    }

    LONG CloseKey(HKEY key) override { return RegCloseKey(Native(key)); }

    LONG EnumKey(HKEY key, DWORD index, std::string* name) override {
        char buffer[kMaxKeyNameLength + 1];
        ::DWORD length = sizeof buffer;
        LONG rc = RegEnumKeyExA(Native(key), index, buffer, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS)
            name->assign(buffer, length);
        return rc;
    }

    LONG EnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<std::uint8_t>* data) override {
        ::DWORD maxName = 0, maxData = 0;
        LONG rc = RegQueryInfoKeyA(Native(key), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   &maxName, &maxData, nullptr, nullptr);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Another program may add a longer value between the two calls: grow and ask again.
        for (int attempt = 0; attempt < 8; ++attempt) {
            std::string nameBuffer(maxName + 1, '\0');
            std::vector<std::uint8_t> dataBuffer(maxData + 1);
            ::DWORD nameLength = maxName + 1;
            ::DWORD dataLength = maxData + 1;
            ::DWORD nativeType = 0;
            rc = RegEnumValueA(Native(key), index, nameBuffer.data(), &nameLength, nullptr, &nativeType,
                               dataBuffer.data(), &dataLength);
            if (rc == ERROR_MORE_DATA) {
                maxName = maxName * 2 + 256;
                maxData = maxData * 2 + 256;
                continue;
            }
            if (rc != ERROR_SUCCESS)
                return rc;
            name->assign(nameBuffer.data(), nameLength);
            if (type)
                *type = nativeType;
            if (data)
                data->assign(dataBuffer.begin(), dataBuffer.begin() + dataLength);
            return ERROR_SUCCESS;
        }
        return rc;
    }

    LONG QueryClass(HKEY key, std::string* className) override {
        char buffer[1024];
        ::DWORD length = sizeof buffer;
        LONG rc = RegQueryInfoKeyA(Native(key), buffer, &length, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr);
        if (rc == ERROR_SUCCESS)
            className->assign(buffer, length);
        return rc;
    }

    LONG DeleteTree(HKEY parent, std::string_view subKey) override {
        if (subKey.empty() || !ValidKeyPath(subKey))
            return ERROR_INVALID_PARAMETER;
        ::HKEY key = nullptr;
        LONG rc = RegOpenKeyExA(Native(parent), std::string(subKey).c_str(), 0,
                                View(KEY_READ | KEY_WRITE | DELETE), &key);
        if (rc != ERROR_SUCCESS)
            return rc;
        // Children first, always the first one, since each deletion renumbers the rest.
        for (;;) {
            std::string child;
            rc = EnumKey(Ours(key), 0, &child);
            if (rc == ERROR_NO_MORE_ITEMS)
                break;
            if (rc == ERROR_SUCCESS)
                rc = DeleteTree(Ours(key), child);
            if (rc != ERROR_SUCCESS) {
                RegCloseKey(key);
                return rc;
            }
        }
        RegCloseKey(key);
        return DeleteKey(Native(parent), std::string(subKey));
    }

protected:
    LONG Begin() override { return ERROR_SUCCESS; }
    LONG Commit() override { return ERROR_SUCCESS; }
    void Rollback() override {}

private:
    /// RegDeleteKeyExA names the view; Windows versions without it have only the one view.
    static LONG DeleteKey(::HKEY parent, const std::string& subKey) {
        using DeleteKeyEx = LONG(WINAPI*)(::HKEY, LPCSTR, ::REGSAM, DWORD);
        static const auto deleteKeyEx = reinterpret_cast<DeleteKeyEx>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("advapi32.dll"), "RegDeleteKeyExA")));
        if (deleteKeyEx)
            return deleteKeyEx(parent, subKey.c_str(), KEY_WOW64_32KEY, 0);
        return RegDeleteKeyA(parent, subKey.c_str());
    }
};

struct State {
    std::mutex mutex;
    std::string path;
    Registry* override = nullptr;
};

State& Shared() {
    static State state;
    return state;
}

} // namespace

std::unique_ptr<Registry> OpenSqliteRegistry(const std::string&, std::string* error, StoreMode) {
    if (error)
        *error = "the SQLite settings store is not part of the Windows build";
    return nullptr;
}

std::string DefaultRegistryPath() {
    return "HKEY_LOCAL_MACHINE";
}

std::string GivenStoreFolder() {
    return {};
}

Registry& CurrentRegistry() {
    static WindowsRegistry registry;
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return s.override ? *s.override : registry;
}

void SetRegistryPath(const std::string& path) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    s.path = path;
}

Registry* SetCurrentRegistry(Registry* registry) {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.override, registry);
}

std::string CurrentRegistryPath() {
    return DefaultRegistryPath();
}

// The registry is always there: a reader finds the keys it needs missing, as on a fresh system.
std::string OpenCurrentRegistry(StoreUse) {
    return RegistryOpenError();
}

std::string RegistryOpenError() {
    State& s = Shared();
    std::lock_guard lock(s.mutex);
    if (!s.override && !s.path.empty())
        return "a settings store file (" + s.path + ") cannot be used on Windows: the settings live in the registry";
    return {};
}

} // namespace platform
