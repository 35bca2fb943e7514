#pragma once
// The registry stand-in: a tree of keys holding named, typed values, with the calling
// conventions of the platform registry (status codes, handles, access masks, buffer sizes),
// so that the configuration code reads like the code it stands in for.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

using HKEY = std::uintptr_t;
using LONG = long;
using DWORD = std::uint32_t;
using REGSAM = std::uint32_t;

constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002;

// Status codes: the platform's error numbers.
constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_DISK_FULL = 112;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Key and value names are at most this long, as on the platform.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
// Keys lie at most this many levels below their root key, as on the platform.
constexpr std::size_t kMaxKeyDepth = 512;

/// One registry. Handles are valid until closed; every change is durable when the call returns.
/// An object serves one thread at a time (the sheet's, or a script host's); other processes may
/// use the same store at once.
class Registry {
public:
    virtual ~Registry() = default;

    virtual LONG OpenKey(HKEY parent, std::string_view subKey, REGSAM access, HKEY* result) = 0;
    /// Opens the key, creating it and any missing levels (with `className`) first. `created`
    /// tells whether the last level was new.
    virtual LONG CreateKey(HKEY parent, std::string_view subKey, std::string_view className, REGSAM access,
                           HKEY* result, bool* created) = 0;
    /// With `data` null, only the type and the size needed are returned. With a buffer of
    /// `*size` bytes that is too small, fails with ERROR_MORE_DATA, sets `*size` to the size
    /// needed and leaves the buffer untouched.
    virtual LONG QueryValue(HKEY key, std::string_view name, DWORD* type, std::uint8_t* data, DWORD* size) = 0;
    virtual LONG SetValue(HKEY key, std::string_view name, DWORD type, const std::uint8_t* data, DWORD size) = 0;
    virtual LONG DeleteValue(HKEY key, std::string_view name) = 0;
    virtual LONG CloseKey(HKEY key) = 0;

    // Used by the tools: listing, the key's class, and removal of a whole subtree.
    virtual LONG EnumKey(HKEY key, DWORD index, std::string* name) = 0;
    virtual LONG EnumValue(HKEY key, DWORD index, std::string* name, DWORD* type, std::vector<std::uint8_t>* data) = 0;
    virtual LONG QueryClass(HKEY key, std::string* className) = 0;
    virtual LONG DeleteTree(HKEY parent, std::string_view subKey) = 0;

    /// Whether changes can be made at all: false for a store opened read-only or one that could not be opened.
    virtual bool Writable() const { return true; }

    /// Runs `work` as one transaction: every change it makes lands, or none does.
    /// `work` returns ERROR_SUCCESS to commit.
    template <class F> LONG Atomically(F&& work) {
        LONG status = Begin();
        if (status != ERROR_SUCCESS)
            return status;
        status = work();
        LONG end = status == ERROR_SUCCESS ? Commit() : (Rollback(), status);
        return end;
    }

protected:
    friend class StoreHold;

    virtual LONG Begin() = 0;
    virtual LONG Commit() = 0;
    virtual void Rollback() = 0;
    /// Takes and gives back the store's exclusive hold (see StoreHold). A registry that other
    /// processes cannot share needs none.
    virtual LONG Hold() { return ERROR_SUCCESS; }
    virtual LONG Release() { return ERROR_SUCCESS; }

    // A registry that wraps another (a test's fault injection) reaches the wrapped one's
    // transaction and hold calls through these.
    static LONG BeginOn(Registry& r) { return r.Begin(); }
    static LONG CommitOn(Registry& r) { return r.Commit(); }
    static void RollbackOn(Registry& r) { r.Rollback(); }
    static LONG HoldOn(Registry& r) { return r.Hold(); }
    static LONG ReleaseOn(Registry& r) { return r.Release(); }
};

/// Holds the store for this registry alone for the scope: another process that asks for a hold,
/// or that writes, waits until it ends (ten seconds at most, then its request fails). A script
/// export that reads a value, changes it and writes it back does so under one hold, so that two
/// scripts running at once cannot lose each other's change. What the scope writes lands when the
/// hold ends; on a store that cannot be written no hold is taken and the scope runs as it would
/// without one.
class StoreHold {
public:
    explicit StoreHold(Registry& registry) : m_registry(registry), m_held(registry.Hold() == ERROR_SUCCESS) {}
    StoreHold(const StoreHold&) = delete;
    StoreHold& operator=(const StoreHold&) = delete;
    ~StoreHold() { End(); }
    bool Held() const { return m_held; }
    /// Ends the hold now; the result of landing what was written (ERROR_SUCCESS when nothing was held).
    LONG End() {
        if (!m_held)
            return ERROR_SUCCESS;
        m_held = false;
        return m_registry.Release();
    }

private:
    Registry& m_registry;
    bool m_held;
};

/// Owns an open key handle and closes it when it goes out of scope.
class KeyHolder {
public:
    explicit KeyHolder(Registry& registry, HKEY key = 0) : m_registry(registry), m_key(key) {}
    KeyHolder(const KeyHolder&) = delete;
    KeyHolder& operator=(const KeyHolder&) = delete;
    ~KeyHolder() { Close(); }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }
    LONG Close() {
        if (m_key == 0)
            return ERROR_SUCCESS;
        HKEY key = m_key;
        m_key = 0;
        return m_registry.CloseKey(key);
    }

private:
    Registry& m_registry;
    HKEY m_key;
};

/// ReadWrite creates a missing store at once; CreateOnFirstWrite leaves it missing, reading as an
/// empty tree, until the first change. A store whose file or folder cannot be written opens read-only.
/// Inspect reads and touches nothing, no side file either (`norvo check`).
enum class StoreMode { ReadWrite, ReadOnly, CreateOnFirstWrite, Inspect };

/// Opens the SQLite store at `path`, creating it (owner-only) and its folders when it does not exist
/// and `mode` says so. Returns null and sets `error` to one line when the file is not a store, is of
/// a newer schema, or is damaged; such a file is left as it is.
std::unique_ptr<Registry> OpenSqliteRegistry(const std::string& path, std::string* error,
                                             StoreMode mode = StoreMode::ReadWrite);

/// Where the settings store lives: `$NORVO_REGISTRY`, else `$XDG_CONFIG_HOME/norvo/registry.db`,
/// else `~/.config/norvo/registry.db`.
std::string DefaultRegistryPath();

/// The registry this process works on. Opened on first use from `SetRegistryPath`'s path or the
/// default; a store that does not exist is created by the first change, never by a read; a store
/// that cannot be opened yields a registry whose every call fails with ERROR_BADDB (see
/// `RegistryOpenError`).
Registry& CurrentRegistry();
/// How a command uses the current store.
enum class StoreUse { Read, Write };
/// Opens the current store for a command: one that reads needs the store to exist, one that writes
/// creates it and its folders now. Empty, or the one-line reason the store cannot be used
/// ("no settings store at PATH" for a reader).
std::string OpenCurrentRegistry(StoreUse use);
/// Chooses the store `CurrentRegistry` opens; closes the one open now.
void SetRegistryPath(const std::string& path);
/// The file `CurrentRegistry` opens: `SetRegistryPath`'s path, else the default. Hosts hand it to
/// the libraries they load by name, which keep a store of their own.
std::string CurrentRegistryPath();
/// The folder of the store when one was given (by `SetRegistryPath` or `$NORVO_REGISTRY`), as an
/// absolute path ending in "/"; empty otherwise. An isolated installation keeps its default
/// folders (cache, logs, pictures of the pages) there, beside its store.
std::string GivenStoreFolder();
/// Makes `registry` the current one (for tests); null goes back to the file store. Gives back the
/// one set before (null: none).
Registry* SetCurrentRegistry(Registry* registry);
/// The one-line reason the current store could not be opened, or empty.
std::string RegistryOpenError();

/// Whether `subKey` is a usable path below a key: empty, or names of 1 to 255 characters joined
/// by single backslashes.
bool ValidKeyPath(std::string_view subKey);
/// The number of levels of a key path (0 for the empty path).
std::size_t KeyPathDepth(std::string_view subKey);

/// Splits "HKLM\Software\..." or "HKEY_LOCAL_MACHINE\Software\..." into root and subkey.
bool ParseRootedKey(std::string_view text, HKEY* root, std::string* subKey);

} // namespace platform
