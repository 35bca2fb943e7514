// The sheet's shared helpers without windows: notices, EnsureDirectory, the number fields'
// rules, the About box's figures and the socket layer check.

#include "platform/Registry.h"
#include "resources/Strings.h"
#include "settings/AboutInfo.h"
#include "settings/CacheSettings.h"
#include "settings/DialingSettings.h"
#include "settings/EnsureDirectory.h"
#include "settings/FieldValidation.h"
#include "settings/LoggingSettings.h"
#include "settings/Notice.h"
#include "settings/ResourcesSettings.h"
#include "settings/SocketLayer.h"
#include "store/ConfigStore.h"
#include "tests/admin/AdminTestSupport.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Notice158 takes the expected text from the message table, so these tests follow the resource
// instead of repeating its wording.
class NoticeTest : public AdminTest {
protected:
    std::string Notice158() const { return std::string(resources::LoadMessage(158)); }
};

TEST_F(NoticeTest, ShownWithItsChoiceAndRememberedWhenTicked) {
    m_presenter.neverAgainAnswers = {true};
    // ShowNotice returns 1 when the notice was put up and 0 when a remembered choice kept it back.
    // The choice is kept as a value under "\Admin" named after the notice's number, here "158"
    // holding the single byte 00.
    EXPECT_EQ(ShowNotice(158, true), 1);
    EXPECT_THAT(m_presenter.notices, ElementsAre(Notice158()));
    // "\Admin" did not exist: it is made so that the choice can be kept.
    EXPECT_EQ(GetValue("\\Admin", "158"), testing_support::Hex("00"));

    // The value stored by the first call is found now, so the presenter's count stays at one.
    EXPECT_EQ(ShowNotice(158, true), 0);
    EXPECT_EQ(m_presenter.notices.size(), 1u);
}

TEST_F(NoticeTest, AnyStoredValueSuppressesButOnlyANoticeThatMayBe) {
    // A four-byte DWORD differs in type and size from the one byte ShowNotice itself writes. That
    // the value exists is what counts, not what it holds.
    Put(Key("\\Admin"), "158", platform::REG_DWORD, Dword(0));
    EXPECT_EQ(ShowNotice(158, true), 0);
    EXPECT_THAT(m_presenter.notices, IsEmpty());
    // With false as second argument the stored value is ignored, and the notice appears although
    // "158" is still there.
    EXPECT_EQ(ShowNotice(158, false), 1);
    EXPECT_THAT(m_presenter.notices, ElementsAre(Notice158()));
}

TEST_F(NoticeTest, NotTickedStoresNothing) {
    // No answer is queued, so the box stays unticked and not even the "\Admin" key is made.
    EXPECT_EQ(ShowNotice(158, true), 1);
    EXPECT_FALSE(KeyExists(Key("\\Admin")));
}

TEST_F(NoticeTest, UnwritableStoreShowsTheNoticeAgainNextTime) {
    std::string error;
    // A second registry object on the same file, opened read-only, makes keeping the choice fail.
    // ShowNotice must still return 1 both times, as a choice that was not stored cannot suppress
    // anything.
    auto readOnly = platform::OpenSqliteRegistry(m_dir.File("registry.db"), &error, platform::StoreMode::ReadOnly);
    ASSERT_TRUE(readOnly) << error;
    platform::SetCurrentRegistry(readOnly.get());
    m_presenter.neverAgainAnswers = {true, true};
    EXPECT_EQ(ShowNotice(158, true), 1);
    EXPECT_EQ(ShowNotice(158, true), 1);
    EXPECT_EQ(m_presenter.notices.size(), 2u);
    // The current registry is a plain pointer, so it is set back before readOnly is destroyed at
    // the end of the test.
    platform::SetCurrentRegistry(&Registry());
}

// The tests run inside a temporary working directory because "D:\A" is a relative path here: "D:"
// becomes an ordinary folder name below the current directory.
class EnsureDirectoryTest : public ::testing::Test {
protected:
    // m_previous is initialized before the body runs, so it holds the directory from before the
    // change.
    EnsureDirectoryTest() : m_previous(std::filesystem::current_path()) { std::filesystem::current_path(m_dir.Path()); }
    // The destructor's body runs before the members are destroyed, so the process has left the
    // temporary directory by the time m_dir goes.
    ~EnsureDirectoryTest() override { std::filesystem::current_path(m_previous); }
    bool IsDir(const std::string& path) { return std::filesystem::is_directory(m_dir.Path() / path); }

    testing_support::TempDir m_dir;
    std::filesystem::path m_previous;
};

TEST_F(EnsureDirectoryTest, CreatesEachLevelFollowedByASeparator) {
    EXPECT_TRUE(EnsureDirectory("D:\\A\\B\\"));
    EXPECT_TRUE(IsDir("D:/A/B"));
}

TEST_F(EnsureDirectoryTest, LastLevelWithoutSeparatorIsNotCreatedButSucceeds) {
    // "D:" and "A" are each followed by a separator and are made; "B" is not, and the call still
    // returns true. Compare "nowhere" in EdgeCases, which has no separator at all and fails.
    EXPECT_TRUE(EnsureDirectory("D:\\A\\B"));
    EXPECT_TRUE(IsDir("D:/A"));
    EXPECT_FALSE(IsDir("D:/A/B"));
}

TEST_F(EnsureDirectoryTest, EdgeCases) {
    std::filesystem::create_directory(m_dir.Path() / "there");
    { std::ofstream(m_dir.File("plain")) << "x"; }
    struct Case {
        std::string path;
        bool result;
    };
    const Case cases[] = {
        {"there", true},                      // exists, no separator needed
        {"nowhere", false},                   // no separator and missing
        {"", false},                          // nothing at all
        {"plain/sub/", false},                // a level is a file
        {m_dir.File("abs/x/"), true},         // absolute, "/" separators
        {"mixed/one\\two/", true},            // both separators
        {std::string(512, 'a') + "/", false}, // longer than the product's buffer
    };
    // Only the first 40 characters are printed, so a failure of the 513-character path stays
    // readable.
    for (const auto& c : cases)
        EXPECT_EQ(EnsureDirectory(c.path), c.result) << c.path.substr(0, 40);
    EXPECT_TRUE(IsDir("mixed/one/two"));
}

// The path is stored text: "café" in Windows-1252 becomes the folder the user typed, "café" in UTF-8.
TEST_F(EnsureDirectoryTest, StoredNamesBecomeTheFoldersTheUserTyped) {
    // Byte 80 is the euro sign in Windows-1252 but a control character in Latin-1, so the second
    // level tells the two conversions apart.
    EXPECT_TRUE(EnsureDirectory("caf\xE9\\\x80 cache\\"));
    EXPECT_TRUE(IsDir("caf\xC3\xA9/\xE2\x82\xAC cache"));
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() / "caf\xE9"));
}

// Blanks around the number are dropped, but one inside it is refused. A sign before zero is
// refused although "0" and "00" pass. Numbers too large for 32 bits are accepted and clamped to
// the nearest end: "99999999999" gives 2147483647.
TEST(FieldValidationTest, SignedFields) {
    struct Case {
        const char* text;
        bool ok;
        std::int32_t value;
    };
    const Case cases[] = {
        {"5", true, 5},
        {"  42 ", true, 42},
        {"-7", true, -7},
        {"+8", true, 8},
        {"0", true, 0},
        {"00", true, 0},
        {"+0", false, 0},
        {"-0", false, 0},
        {"", false, 0},
        {" ", false, 0},
        {"1a", false, 0},
        {"a1", false, 0},
        {"1 2", false, 0},
        {"99999999999", true, 2147483647},
        {"-99999999999", true, -2147483647 - 1},
    };
    for (const auto& c : cases) {
        std::int32_t value = 123;
        EXPECT_EQ(ParseSignedField(c.text, &value), c.ok) << c.text;
        // The value is compared only after success; what a refused text leaves in it is not
        // tested.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

// The unsigned parser clamps as well, at 4294967295, but "-1" is refused instead of wrapping to
// that same number.
TEST(FieldValidationTest, UnsignedFieldsRefuseAMinus) {
    std::uint32_t value = 0;
    EXPECT_TRUE(ParseUnsignedField("32000", &value));
    EXPECT_EQ(value, 32000u);
    EXPECT_FALSE(ParseUnsignedField("-1", &value));
    EXPECT_TRUE(ParseUnsignedField("99999999999", &value));
    EXPECT_EQ(value, 4294967295u);
}

TEST(FieldValidationTest, Messages) {
    EXPECT_EQ(NotIntegerMessage(), "Please enter an integer.");
    EXPECT_EQ(NotPositiveMessage(), "Please enter a positive integer.");
    EXPECT_EQ(RangeMessage(1, 36276), "Please enter an integer between 1 and 36276.");
    EXPECT_EQ(ByteRangeMessage(), "Please enter an integer between 0 and 255.");
}

// The ranges the pages' number fields keep to, which the check reports stored values outside.
TEST(FieldValidationTest, ThePagesRangesHoldTheirEndsAndNothingBeyond) {
    // The ranges differ in their number types, so their ends are widened to 64 bits to fit one
    // table.
    const struct {
        const char* field;
        std::int64_t min, max;
        FieldRange<std::int64_t> expected;
    } cases[] = {
        {"Web Cache days", kDaysCachedRange.min, kDaysCachedRange.max, {0, 32672}},
        {"master proxy port", kMasterProxyPortRange.min, kMasterProxyPortRange.max, {1, 32000}},
        {"log size", kLogSizeRange.min, kLogSizeRange.max, {1, 2000}},
        {"time-out spin", kTimeoutSpinRange.min, kTimeoutSpinRange.max, {0, 3600}},
        {"port spins", kPortSpinRange.min, kPortSpinRange.max, {0, 32767}},
        {"hang-up seconds", kHangUpSecondsRange.min, kHangUpSecondsRange.max, {INT32_MIN, INT32_MAX}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.min, c.expected.min) << c.field;
        EXPECT_EQ(c.max, c.expected.max) << c.field;
    }
    // Both ends belong to the range: 0 and 32672 are held, -1 and 32673 are not.
    EXPECT_FALSE(kDaysCachedRange.Holds(-1));
    EXPECT_TRUE(kDaysCachedRange.Holds(0));
    EXPECT_TRUE(kDaysCachedRange.Holds(32672));
    EXPECT_FALSE(kDaysCachedRange.Holds(32673));
    EXPECT_FALSE(kMasterProxyPortRange.Holds(0u));
    EXPECT_FALSE(kMasterProxyPortRange.Holds(0xFFFFFFFFu)) << "unsigned: no wrap to -1";
    EXPECT_TRUE(kHangUpSecondsRange.Holds(INT32_MIN));
    EXPECT_TRUE(kHangUpSecondsRange.Holds(INT32_MAX));
}

TEST(AboutInfoTest, FiguresAreShownInFull) {
    EXPECT_EQ(FormatMemory(65536), "65536 KB");
    // More than 4 GiB free: the full figure, not one cut to 32 bits.
    EXPECT_EQ(FormatFreeSpace(std::uint64_t{6} * 1024 * 1024 * 1024, '/'), "6442450944 KB Free on /:");
    EXPECT_EQ(FormatFreeSpace(std::nullopt, '/'), "Unavailable");
    // These two read the running machine, whose figures vary, so only the fixed part of the text
    // is checked.
    EXPECT_NE(PhysicalMemoryText().find(" KB"), std::string::npos);
    EXPECT_NE(FreeDiskSpaceText().find("KB Free on /:"), std::string::npos);
}

// The low byte is the major version and the high byte the minor one, so comparing the words as
// plain numbers would go wrong: 0x0002 is 2.0 and passes, while the larger 0x0500 is 0.5 and is
// refused.
TEST(SocketLayerTest, VersionsBelowOneOneAreRefused) {
    EXPECT_TRUE(SocketVersionUsable(0x0101));
    EXPECT_TRUE(SocketVersionUsable(0x0202));
    EXPECT_TRUE(SocketVersionUsable(0x0002));
    EXPECT_FALSE(SocketVersionUsable(0x0001));
    EXPECT_FALSE(SocketVersionUsable(0x0100));
    EXPECT_FALSE(SocketVersionUsable(0x0500));
    SocketVersion offered = 0;
    // Startup reports success as 0 and fills in the version offered, which must pass the same
    // check.
    EXPECT_EQ(CurrentSocketLayer().Startup(kSocketVersion11, &offered), 0);
    EXPECT_TRUE(SocketVersionUsable(offered));
}

} // namespace
} // namespace admin_test
