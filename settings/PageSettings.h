#pragma once
// What a page owns in the store, and the bytes it loaded them from.
//
// The sheet shares its store with scripts and the gateway. Each page names the values its save
// writes (only those: "\Resources" is written by two pages and by the script library, so it is
// shared value by value) and keeps the bytes they held when it loaded, so that the sheet can tell,
// before it writes, which of them another program changed meanwhile (SheetSave.h).

#include "platform/Registry.h"
#include "service/FirstTimeSetup.h"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace admin {

/// One value of the configuration: its subkey suffix and its name.
struct ValueRef {
    std::string_view suffix;
    std::string name;
};

/// A value as stored: its type and bytes, or absent.
struct StoredValue {
    bool present = false;
    platform::DWORD type = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const StoredValue&) const = default;
};

/// Stored values by place; names compare as the store compares them (ASCII letter case ignored).
class ValueSnapshot {
public:
    void Set(const ValueRef& ref, StoredValue value);
    /// The value recorded for `ref`, or null when none was.
    const StoredValue* Find(const ValueRef& ref) const;
    bool Empty() const { return m_values.empty(); }

private:
    std::map<std::pair<std::string, std::string>, StoredValue> m_values;
};

/// The values as they are stored now; a key or value that cannot be read counts as absent.
ValueSnapshot ReadStoredValues(const std::vector<ValueRef>& refs);
/// One value of an open key as it is stored now, however long; absent when it cannot be read.
StoredValue ReadStoredValue(platform::HKEY key, std::string_view name);
/// Puts `value` back as it is recorded: set with its type and bytes, or deleted when absent.
bool RestoreStoredValue(const ValueRef& ref, const StoredValue& value);

/// A page's settings as the sheet handles them: saved by first-run setup and by Apply, compared
/// with the store before Apply writes, and loaded again when the user keeps another program's values.
class PageSettings : public service::SettingsPage {
public:
    /// Every value `SaveSettings` writes or deletes.
    virtual std::vector<ValueRef> OwnedValues() const = 0;
    /// Loads the page's settings anew, as building the sheet does (load messages included), and
    /// remembers the bytes they came from. Values that are not stored are kept.
    virtual void Reload() = 0;

    /// The bytes of the owned values when the page loaded, or when it was last saved.
    const ValueSnapshot& Loaded() const { return m_loaded; }
    void SetLoaded(ValueSnapshot snapshot) { m_loaded = std::move(snapshot); }
    /// Takes the bytes stored now as the ones loaded.
    void RememberStored() { m_loaded = ReadStoredValues(OwnedValues()); }

private:
    ValueSnapshot m_loaded;
};

} // namespace admin
