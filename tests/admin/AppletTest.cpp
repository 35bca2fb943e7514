// The Control Panel entry: the message switch, the information record byte for byte, the
// double-click through the screenshot mode, and the library's exports as a host binds them.

#include "admin/CGatewayApplet.h"
#include "admin/RunSheet.h"
#include "admin/ZeltaExports.h"
#include "cache/browser/CCacheBrowser.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtWidgets/QStatusBar>
#include <dlfcn.h>
#include <filesystem>

namespace admin_test {
namespace {

using namespace admin;
using testing_support::Hex;

// Fills records before a call, so that bytes the applet did not write can be told from zeros it
// did write.
constexpr std::uint8_t kSentinel = 0xCD;

// DispatchAppletMessage takes no applet argument; it works on the current one, which m_applet
// becomes by being constructed.
class AppletTest : public SheetTest {
protected:
    CGatewayApplet m_applet; // the current applet while it lives
};

TEST_F(AppletTest, MessagesAndTheirResults) {
    ASSERT_EQ(CurrentApplet(), &m_applet);
    struct Case {
        unsigned message;
        std::int32_t result;
    };
    // The plain numbers 0, 9 and 1000 lie outside the Control Panel's messages and get the same 1
    // as the handled ones. The two inquiries and the double-click have tests of their own.
    const Case cases[] = {
        {zelta::CPL_INIT, 1},
        {zelta::CPL_GETCOUNT, 1},
        {zelta::CPL_SELECT, 1},
        {zelta::CPL_STOP, 1},
        {zelta::CPL_EXIT, 0},
        {0, 1},
        {9, 1},
        {1000, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DispatchAppletMessage(nullptr, c.message, 0, 0), c.result) << c.message;
}

TEST_F(AppletTest, InquireReturnsZeroAndFillsNothing) {
    // Longer than any record the applet fills, so a stray write past the usual size would show
    // too.
    std::vector<std::uint8_t> record(300, kSentinel);
    EXPECT_EQ(DispatchAppletMessage(nullptr, zelta::CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(record.data())), 0);
    EXPECT_EQ(record, std::vector<std::uint8_t>(300, kSentinel));
}

TEST_F(AppletTest, NewInquireFillsThe244ByteRecord) {
    std::vector<std::uint8_t> record(260, kSentinel);
    EXPECT_EQ(DispatchAppletMessage(nullptr, zelta::CPL_NEWINQUIRE, 0, reinterpret_cast<std::intptr_t>(record.data())),
              0);
    // The expected record starts as sentinels too, so whatever is not put below must be left
    // unwritten: the gaps between a text's end and the next field, and the 16 bytes after byte
    // 244.
    std::vector<std::uint8_t> expected(260, kSentinel);
    auto put = [&](std::size_t offset, const std::vector<std::uint8_t>& bytes) {
        std::copy(bytes.begin(), bytes.end(), expected.begin() + static_cast<std::ptrdiff_t>(offset));
    };
    // F4 is 244, the record's size, stored low byte first. The texts start at 20, 52 and 116,
    // which leaves them 32, 64 and 128 bytes and ends the last at 244.
    put(0, Hex("F4 00 00 00"));
    put(4, Hex("00 00 00 00 00 00 00 00 00 00 00 00"));
    put(16, Hex("80 00 00 00"));
    put(20, Sz("Norvo Gateway Server"));
    put(52, Sz("Configure Norvo Gateway Server."));
    put(116, Sz("admin.hlp"));
    EXPECT_EQ(record, expected);
}

TEST_F(AppletTest, TheBaseFillsAGenericRecord) {
    CControlPanelApplet base;
    std::vector<std::uint8_t> record(244, kSentinel);
    EXPECT_EQ(base.OnNewInquire(0, record.data()), 0);
    // Unlike the gateway's applet, the base class clears the whole record and sets just the size;
    // 244 fits in the lowest byte, so one assignment is enough.
    std::vector<std::uint8_t> expected(244, 0);
    expected[0] = 244;
    EXPECT_EQ(record, expected);
    EXPECT_EQ(base.OnDoubleClick(nullptr, 0, 0), 0);
}

TEST_F(AppletTest, DoubleClickInScreenshotModeDrawsThePagesAndCancels) {
    const std::string dir = m_dir.File("pictures");
    SetScreenshotDirectory(dir);
    EXPECT_EQ(DispatchAppletMessage(nullptr, zelta::CPL_DBLCLK, 0, 0), 0);
    // The directory is kept outside the applet and would outlast this test, so it is put back
    // here.
    SetScreenshotDirectory("");
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/1-general.png"));
    EXPECT_TRUE(std::filesystem::is_regular_file(dir + "/2-statistics.png"));
    // One picture for each page on the sheet, none for the others.
    for (const PageSlot& slot : PageTable())
        EXPECT_EQ(std::filesystem::is_regular_file(dir + "/" + slot.pictureName + ".png"), slot.create != nullptr)
            << slot.pictureName;
    EXPECT_TRUE(KeyExists(kRoot)) << "first-run setup ran as for a double-click";
}

// Pictures of a first opening: the index of the new, empty cache is missing, yet no refresh is
// asked about or started, nothing is written into the cache, and the status line claims none. The
// Refresh button of the sheet drawn stays without effect too.
TEST_F(AppletTest, PicturesStartNoCacheRefresh) {
    CAdminSheet& sheet = OpenSheet();
    const std::string cache = sheet.Settings().webCache.cacheDirectory;
    ASSERT_TRUE(WritePagePictures(sheet, QString::fromStdString(m_dir.File("pictures"))));
    // Opening the sheet and drawing it leave exactly these two messages. The count of 2 checked at
    // the end then shows that the refresh request added no question of its own.
    EXPECT_THAT(m_presenter.Texts(), ::testing::ElementsAre(ReadFailed(), ReadFailed()));
    ASSERT_TRUE(std::filesystem::is_directory(cache)) << "made by first-run setup";
    EXPECT_TRUE(std::filesystem::is_empty(cache));
    auto* browser = sheet.findChild<cache::CCacheBrowser*>();
    ASSERT_NE(browser, nullptr);
    EXPECT_FALSE(browser->Busy());
    EXPECT_NE(browser->StatusBar()->currentMessage(), "Refresh started");

    // Calls the request directly, as the button would, after the pictures are done: the sheet must
    // still refuse to start work or touch the cache.
    browser->RefreshRequest();
    EXPECT_FALSE(browser->Busy());
    EXPECT_EQ(m_presenter.messages.size(), 2u);
    EXPECT_TRUE(std::filesystem::is_empty(cache));
}

TEST(ZeltaLibraryTest, ExportsItsEntryPointsByName) {
    // RTLD_NOW resolves the library's undefined functions at once, so a missing one fails here and
    // not in a later call. RTLD_LOCAL keeps its symbols from serving other libraries.
    void* library = dlopen((testing_support::BinDir() + "/libZelta.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* name : {"CPlApplet", "ISMQueryServiceInfo", "ISMDiscoverServers", "ISMQueryServerInfo",
                             "ISMChangeServiceState", "ISMConfigureServers", "ZeltaSetScreenshotDirectory"})
        EXPECT_NE(dlsym(library, name), nullptr) << name;
    EXPECT_EQ(dlsym(library, "_ZN5admin14RunAdminSheetEv"), nullptr) << "nothing else is visible";
    // No applet is made in this test, so the answers come from what the library sets up itself.
    // They match those of DispatchAppletMessage: the inquiry fills nothing and the count is 1. The
    // pointer is good only until dlclose.
    auto cpl = reinterpret_cast<zelta::CPlAppletFunction>(dlsym(library, "CPlApplet"));
    std::vector<std::uint8_t> record(244, kSentinel);
    EXPECT_EQ(cpl(nullptr, zelta::CPL_INQUIRE, 0, reinterpret_cast<std::intptr_t>(record.data())), 0);
    EXPECT_EQ(record, std::vector<std::uint8_t>(244, kSentinel));
    EXPECT_EQ(cpl(nullptr, zelta::CPL_GETCOUNT, 0, 0), 1);
    dlclose(library);
}

} // namespace
} // namespace admin_test
