#pragma once
// The registry table's fixture: a fresh store of the build's backend (the SQLite stand-in on
// Linux, the registry on Windows) with the key "Software\Test" open in it.

#include "platform/Registry.h"

#include "tests/common/TableSupport.h"

#include <string>
#include <string_view>
#include <vector>

namespace registry_table {

using namespace platform;

/// A path of `levels` keys below HKLM, each named "L".
inline std::string DeepPath(std::size_t levels) {
    std::string path = "Software";
    for (std::size_t i = 1; i < levels; ++i)
        path += "\\L";
    return path;
}

constexpr char kKey[] = "Software\\Test";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        m_registry = m_store.Open(&error);
        ASSERT_TRUE(m_registry) << error;
        ASSERT_EQ(m_registry->CreateKey(HKEY_LOCAL_MACHINE, kKey, "Test Class", KEY_ALL_ACCESS, &m_key, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        if (m_key)
            m_registry->CloseKey(m_key);
        m_registry.reset();
    }

    LONG Set(std::string_view name, DWORD type, const std::vector<std::uint8_t>& bytes) {
        return m_registry->SetValue(m_key, name, type, bytes.data(), static_cast<DWORD>(bytes.size()));
    }
    std::vector<std::string> ValueNames() {
        std::vector<std::string> names;
        std::string name;
        for (DWORD i = 0; m_registry->EnumValue(m_key, i, &name, nullptr, nullptr) == ERROR_SUCCESS; ++i)
            names.push_back(name);
        return names;
    }

    testing_support::TempDir m_dir;
    testing_support::ScratchStore m_store{m_dir};
    const std::string& m_path = m_store.Location();
    std::unique_ptr<Registry> m_registry;
    HKEY m_key = 0;
};

} // namespace registry_table
