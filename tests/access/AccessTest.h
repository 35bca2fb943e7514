#pragma once
// The fixture of the script library's tests: a fresh store with the keys first-run setup creates
// (and "\POP3", which only an administrator creates), a recording presenter, and small helpers.

#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "store/ConfigStore.h"
#include "store/ResourceRecord.h"
#include "tests/access/TestBlock.h"
#include "tests/common/TestSupport.h"

#include <string>
#include <vector>

namespace hlp_test {

inline const std::string kRootKey = "Software\\Norvo\\Gateway\\3.0";
inline const std::string kResourcesKey = kRootKey + "\\Resources";
inline const std::string kSecurityKey = kRootKey + "\\Resources\\Security";
inline const std::string kCacheKey = kRootKey + "\\Cache";
inline const std::string kRasKey = kRootKey + "\\RAS";
inline const std::string kPop3Key = kRootKey + "\\POP3";

using testing_support::Concat;
using testing_support::Dword;
using testing_support::Sz;

class AccessTest : public testing_support::StoreTest {
protected:
    AccessTest() {
        for (const char* suffix : {"", "\\Resources", "\\Resources\\Security", "\\Cache", "\\RAS", "\\POP3"})
            store::CreateConfigKey(suffix);
    }
    void DeleteKey(const std::string& key) { Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, key); }
    void PutBinary(const std::string& key, const std::string& name, const std::vector<std::uint8_t>& bytes) {
        Put(key, name, platform::REG_BINARY, bytes);
    }
    void PutDword(const std::string& key, const std::string& name, std::uint32_t v) {
        Put(key, name, platform::REG_DWORD, Dword(v));
    }
    void PutString(const std::string& key, const std::string& name, std::string_view text) {
        Put(key, name, platform::REG_SZ, Sz(text));
    }
    /// The values of a key in the order they were first written, each as "NAME:TYPE".
    std::vector<std::string> ValuesInOrder(const std::string& key) {
        std::vector<std::string> out;
        platform::HKEY h = 0;
        if (Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_READ, &h) != platform::ERROR_SUCCESS)
            return out;
        std::string name;
        platform::DWORD type = 0;
        for (platform::DWORD i = 0; Registry().EnumValue(h, i, &name, &type, nullptr) == platform::ERROR_SUCCESS; ++i)
            out.push_back(name + ":" + std::to_string(type));
        Registry().CloseKey(h);
        return out;
    }
    /// The whole store as an export writes it: what a refused call must leave as it was.
    std::string Export() {
        std::string text, error;
        EXPECT_TRUE(platform::ExportRegFile(Registry(), "", &text, &error)) << error;
        return text;
    }
    /// The one message shown since the last call, as "TITLE: TEXT"; empty when there was none, and
    /// every message joined when there were more. Clears the record.
    std::string TakeMessage() {
        std::string out;
        for (const auto& m : m_presenter.messages)
            out += (out.empty() ? "" : " | ") + m.title + ": " + m.text;
        m_presenter.messages.clear();
        return out;
    }
    std::vector<store::ResourceRecord> StoredResources(const std::string& name) {
        std::vector<store::ResourceRecord> records;
        if (auto bytes = Get(kResourcesKey, name))
            store::DecodeResourceRecords(*bytes, &records);
        return records;
    }
};

} // namespace hlp_test
