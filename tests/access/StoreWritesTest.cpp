// How the exports that write the store behave when it fails them: a store without the gateway's
// configuration, and a write that does not land.

#include "access/AddressApi.h"
#include "access/KeywordConfig.h"
#include "access/LocalUsers.h"
#include "access/MailMappings.h"
#include "access/RecordConfig.h"
#include "tests/access/AccessTest.h"
#include "tests/common/FailingRegistry.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using testing_support::Hex;

namespace {

class HlpStoreWrites : public AccessTest {
protected:
    HlpStoreWrites() { platform::SetRegistryPath(m_dir.File("registry.db")); }
    ~HlpStoreWrites() override { platform::SetRegistryPath(""); }

    /// One call of each export that writes the store, on blocks of its own.
    struct WritingCall {
        const char* name;
        std::function<int()> call;
        int failure; // what the export returns when it fails
    };
    std::vector<WritingCall> WritingCalls() {
        return {
            {"WiseSetConfig", [this] { return WiseSetConfig(m_config.Get()); }, 1},
            {"WiseSetAddress", [this] { return WiseSetAddress(m_address.Get()); }, 1},
            {"WiseSetMappings", [this] { return WiseSetMappings(m_mappings.Get()); }, 1},
            {"WiseAddLocalUser", [this] { return WiseAddLocalUser(m_user.Get()); }, 1},
            {"SetConfig",
             [] {
                 GatewayConfigRecord r{};
                 r.wwwPort = 8081;
                 r.daysCached = 9;
                 return SetConfig(&r, "Resources");
             },
             0},
        };
    }

    TestBlock m_config{{"WEBPORT", "3128"}, {"ENABLECACHE", "A"}, {"DAYSCACHED", "9"}, {"RASUSER", "new"}};
    TestBlock m_address{{"CONNECTIONS", "10.0.0.1 to 10.0.0.2\r\n"}, {"SECURITY", "A"}};
    TestBlock m_mappings{{"MAPPINGS", "z <-- b!c@d:110\r\n"}};
    TestBlock m_user{{"LOCALUSER", "bob"}, {"LOCALUSERPASS", "pw"}};
};

// A write that does not land (a full disk, a lost lock) fails the whole export: its message names the
// store and the cause, the result is the export's failure, nothing of it stays, and no variable
// reports what was not stored.
TEST_F(HlpStoreWrites, AWriteThatDoesNotLandFailsTheExportAndKeepsTheOldValues) {
    PutBinary(kResourcesKey, "Resources", Hex("00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 01 00 00 00 00"));
    PutDword(kCacheKey, "DaysCached", 20);
    PutString(kRasKey, "RASUserName", "old");
    PutBinary(kSecurityKey, "Default Group", Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    PutBinary(kPop3Key, "POP3Check", Hex("01 64 6E 00 00 00 01 62 01 63 01 61"));
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 00"));
    const struct {
        platform::LONG status;
        const char* cause;
    } faults[] = {
        {platform::ERROR_BADDB, "the settings store cannot be read or written"},
        {platform::ERROR_ACCESS_DENIED, "access denied"},
    };
    testing_support::FailingRegistry failing(Registry());
    for (const auto& fault : faults) {
        for (const auto& c : WritingCalls()) {
            const std::string before = Export();
            const std::uint32_t userVariables = m_user.Count();
            failing.FailLanding(fault.status);
            platform::SetCurrentRegistry(&failing);
            EXPECT_EQ(c.call(), c.failure) << c.name;
            platform::SetCurrentRegistry(&Registry());
            EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + std::string(c.name) + ": the settings store " +
                                         m_dir.File("registry.db") + " could not be written (" + fault.cause +
                                         "). Nothing was changed.");
            EXPECT_EQ(Export(), before) << c.name;
            EXPECT_EQ(m_user.Count(), userVariables); // no LOCALUSERLIST listing the user not stored
        }
    }
    // The same calls land when the store takes them.
    failing.FailLanding(platform::ERROR_SUCCESS);
    platform::SetCurrentRegistry(&failing);
    for (const auto& c : WritingCalls()) {
        const std::string before = Export();
        EXPECT_EQ(c.call(), c.failure == 1 ? 0 : 1) << c.name;
        EXPECT_NE(Export(), before) << c.name;
    }
    platform::SetCurrentRegistry(&Registry());
    EXPECT_EQ(TakeMessage(), "");
}

// A store without the configuration root key (a mistyped store path, or one never installed): every
// writing export says so once and fails, writing nothing and making no store; reads give their
// defaults.
TEST_F(HlpStoreWrites, WithoutTheConfigurationWritesAreRefusedAndNoStoreIsMade) {
    const std::string missing = m_dir.File("new/r.db");
    platform::SetCurrentRegistry(nullptr);
    platform::SetRegistryPath(missing);
    auto notInstalled = [](const std::string& name, const std::string& store) {
        return "Norvo Tamble: " + name + ": the gateway's configuration is not installed: the settings store " +
               store +
               " has no key HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0. Open the administration sheet "
               "once to install it (norvo control, or Norvo Gateway in the Control Panel). Nothing was changed.";
    };
    for (const auto& c : WritingCalls()) {
        EXPECT_EQ(c.call(), c.failure) << c.name;
        EXPECT_EQ(TakeMessage(), notInstalled(c.name, missing));
        EXPECT_FALSE(std::filesystem::exists(m_dir.File("new"))) << c.name;
    }
    TestBlock get;
    EXPECT_EQ(WiseGetConfig(get.Get()), 0);
    EXPECT_EQ(get.Value("WEBPORT"), "0");
    EXPECT_EQ(get.Value("PROXYPROXY"), "B");
    TestBlock address;
    EXPECT_EQ(WiseGetAddress(address.Get()), 0);
    EXPECT_EQ(address.Value("CONNECTIONS"), "");
    EXPECT_EQ(TakeMessage(), "");
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("new")));

    // A store that holds other keys but not the configuration's is left as it is.
    platform::SetRegistryPath(m_dir.File("registry.db"));
    platform::SetCurrentRegistry(&Registry());
    DeleteKey("Software\\Norvo");
    Put("Software\\Other", "x", platform::REG_DWORD, testing_support::Dword(1));
    const std::string before = Export();
    for (const auto& c : WritingCalls()) {
        EXPECT_EQ(c.call(), c.failure) << c.name;
        EXPECT_EQ(TakeMessage(), notInstalled(c.name, m_dir.File("registry.db")));
        EXPECT_EQ(Export(), before) << c.name;
    }
}

} // namespace
