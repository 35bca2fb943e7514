#include "settings/PageSettings.h"

#include "platform/Text.h"
#include "store/ConfigStore.h"

namespace admin {
namespace {

std::pair<std::string, std::string> KeyOf(const ValueRef& ref) {
    return {platform::ToLowerAscii(ref.suffix), platform::ToLowerAscii(ref.name)};
}

} // namespace

/// The whole value, however long: this compares bytes, it does not take a setting from them.
StoredValue ReadStoredValue(platform::HKEY key, std::string_view name) {
    platform::Registry& registry = platform::CurrentRegistry();
    StoredValue value;
    platform::DWORD size = 0;
    if (registry.QueryValue(key, name, &value.type, nullptr, &size) != platform::ERROR_SUCCESS)
        return {};
    value.data.resize(size);
    if (registry.QueryValue(key, name, &value.type, value.data.data(), &size) != platform::ERROR_SUCCESS)
        return {};
    value.data.resize(size);
    value.present = true;
    return value;
}

void ValueSnapshot::Set(const ValueRef& ref, StoredValue value) {
    m_values[KeyOf(ref)] = std::move(value);
}

const StoredValue* ValueSnapshot::Find(const ValueRef& ref) const {
    auto it = m_values.find(KeyOf(ref));
    return it == m_values.end() ? nullptr : &it->second;
}

ValueSnapshot ReadStoredValues(const std::vector<ValueRef>& refs) {
    ValueSnapshot snapshot;
    store::SilentConfigKey key;
    std::string_view openSuffix;
    bool opened = false, tried = false;
    for (const ValueRef& ref : refs) {
        if (!tried || ref.suffix != openSuffix) {
            opened = key.Open(platform::KEY_READ, ref.suffix);
            openSuffix = ref.suffix;
            tried = true;
        }
        snapshot.Set(ref, opened ? ReadStoredValue(key.Get(), ref.name) : StoredValue{});
    }
    return snapshot;
}

bool RestoreStoredValue(const ValueRef& ref, const StoredValue& value) {
    store::SilentConfigKey key;
    if (!key.Open(platform::KEY_SET_VALUE, ref.suffix))
        return false;
    platform::Registry& registry = platform::CurrentRegistry();
    platform::LONG status = value.present ? registry.SetValue(key.Get(), ref.name, value.type, value.data.data(),
                                                              static_cast<platform::DWORD>(value.data.size()))
                                          : registry.DeleteValue(key.Get(), ref.name);
    bool closed = key.Close();
    return (status == platform::ERROR_SUCCESS || (!value.present && status == platform::ERROR_FILE_NOT_FOUND)) &&
           closed;
}

} // namespace admin
