#include "store/ConfigStore.h"

#include "tests/common/TableSupport.h"

using namespace store;
using namespace platform;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

const std::string kRoot = "Software\\Norvo\\Gateway\\3.0";

class ConfigStoreTest : public testing_support::StoreTest {};

TEST_F(ConfigStoreTest, PathRule) {
    EXPECT_EQ(ConfigKeyPath(""), "Software\\Norvo\\Gateway\\3.0");
    EXPECT_EQ(ConfigKeyPath("\\Resources\\Security"), "Software\\Norvo\\Gateway\\3.0\\Resources\\Security");
    // The root has 26 characters, so a suffix of 485 gives a path of 511, the longest that leaves
    // room for a closing zero. One character more gives an empty path instead of a shortened one,
    // which would name a different key.
    EXPECT_EQ(ConfigKeyPath(std::string(511 - kRoot.size(), 'x')).size(), 511u);
    EXPECT_EQ(ConfigKeyPath(std::string(512 - kRoot.size(), 'x')), ""); // would not fit the 512-byte buffer
}

// Both readers go by the bytes and not by the stored type. A number needs at most four bytes,
// lowest first, with absent high bytes taken as zero: "xyz" reads as 0x007A7978. A text ends at
// its first zero or at the end of the value, so 2C 01 00 00 is 300 as a number and a comma
// followed by \x01 as a text. A stored FF FF FF FF gives the same result as a failed read. Texts
// are read up to 4096 stored bytes, closing zero included.
TEST_F(ConfigStoreTest, ReadsValuesAsTheySit) {
    const struct {
        const char* name;
        DWORD type;
        std::vector<std::uint8_t> stored;
        std::uint32_t dword;             // what ReadConfigDword gives
        std::optional<std::string> text; // what ReadConfigString gives
    } cases[] = {
        {"number", REG_DWORD, Hex("2C 01 00 00"), 300, std::string(",\x01")},
        {"all ones", REG_DWORD, Hex("FF FF FF FF"), kUnreadable, std::string("\xFF\xFF\xFF\xFF")},
        {"four-byte text", REG_SZ, Bytes(std::string_view("abc", 4)), 0x00636261, "abc"},
        {"longer text", REG_SZ, Bytes(std::string_view("abcd", 5)), kUnreadable, "abcd"},
        {"text without zero", REG_BINARY, Bytes("xyz"), 0x007A7978, "xyz"},
        {"empty text", REG_SZ, Hex("00"), 0, ""},
        {"exactly 4096 bytes", REG_SZ,
         [] {
             auto b = std::vector<std::uint8_t>(4095, 'a');
             b.push_back(0);
             return b;
         }(),
         kUnreadable, std::string(4095, 'a')},
        {"4097 bytes", REG_SZ,
         [] {
             auto b = std::vector<std::uint8_t>(4096, 'a');
             b.push_back(0);
             return b;
         }(),
         kUnreadable, std::nullopt},
    };
    for (const auto& c : cases)
        Put(kRoot, c.name, c.type, c.stored);
    ConfigKey key;
    ASSERT_TRUE(key.Open(KEY_READ, ""));
    for (const auto& c : cases) {
        EXPECT_EQ(ReadConfigDword(key.Get(), c.name), c.dword) << c.name;
        // The sentinel shows that a successful read replaces the old text, even when the stored
        // text is empty.
        std::string text = "sentinel";
        EXPECT_EQ(ReadConfigString(key.Get(), c.name, &text), c.text.has_value()) << c.name;
        if (c.text) {
            EXPECT_EQ(text, *c.text) << c.name;
        }
    }
    EXPECT_EQ(ReadConfigDword(key.Get(), "missing"), kUnreadable);
    std::string text;
    EXPECT_FALSE(ReadConfigString(key.Get(), "missing", &text));
}

// An empty text still takes one byte, its closing zero, so it differs from a missing value.
// Numbers are stored lowest byte first: 0x01020304 becomes 04 03 02 01.
TEST_F(ConfigStoreTest, WritesTextsWithOneZeroAndNumbersAsFourBytes) {
    ASSERT_TRUE(CreateConfigKey(""));
    HKEY key = 0;
    ASSERT_TRUE(OpenConfigKey(&key, KEY_SET_VALUE, ""));
    EXPECT_TRUE(WriteConfigString(key, "Empty", ""));
    EXPECT_TRUE(WriteConfigString(key, "Version", "3.0"));
    EXPECT_TRUE(WriteConfigDword(key, "MaxSize", 0x01020304));
    EXPECT_TRUE(CloseConfigKey(key));
    EXPECT_EQ(Get(kRoot, "Empty"), Hex("00"));
    EXPECT_EQ(Get(kRoot, "Version"), Hex("33 2E 30 00"));
    EXPECT_EQ(Get(kRoot, "MaxSize"), Hex("04 03 02 01"));
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(ConfigStoreTest, OpenAndCreate) {
    HKEY key = 0;
    EXPECT_FALSE(OpenConfigKey(&key, KEY_READ, "\\RAS"));
    EXPECT_TRUE(m_presenter.messages.empty()) << "a missing key is not reported";

    ASSERT_TRUE(CreateConfigKey(""));
    ASSERT_TRUE(CreateConfigKey("\\Resources\\Security"));
    Put(kRoot + "\\Resources\\Security", "Default Group", REG_BINARY, Hex("00 00 00 00"));
    ASSERT_TRUE(CreateConfigKey("\\Resources\\Security")); // an existing key keeps its values
    EXPECT_EQ(Get(kRoot + "\\Resources\\Security", "Default Group"), Hex("00 00 00 00"));

    HKEY created = 0;
    // Resources was never created by name, only on the way to Resources\Security, so this shows
    // that parent keys made in passing get the class name too.
    ASSERT_EQ(Registry().OpenKey(HKEY_LOCAL_MACHINE, kRoot + "\\Resources", KEY_READ, &created), ERROR_SUCCESS);
    std::string className;
    EXPECT_EQ(Registry().QueryClass(created, &className), ERROR_SUCCESS);
    EXPECT_EQ(className, "Norvo Gateway Global Data");
    Registry().CloseKey(created);

    // A key opened for reading cannot be written through.
    ASSERT_TRUE(OpenConfigKey(&key, KEY_READ, ""));
    EXPECT_FALSE(WriteConfigDword(key, "TimeStampCheck", 1));
    EXPECT_TRUE(CloseConfigKey(key));
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(ConfigStoreTest, FailedCloseShowsMessage105) {
    // No open returned this handle, so the close has to fail.
    EXPECT_FALSE(CloseConfigKey(0x4242));
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_EQ(m_presenter.messages[0].text, "Error closing Registry key");
    EXPECT_EQ(m_presenter.messages[0].buttons, Buttons::Ok);
}

} // namespace
