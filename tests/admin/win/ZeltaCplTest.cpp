// Zelta.cpl as the Control Panel sees it: loaded by name from the folder of this program, its
// entry point bound by name, its answers to the Control Panel's messages and the record it fills.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace {

using AppletProc = LONG(WINAPI*)(HWND, UINT, LPARAM, LPARAM);

constexpr UINT kInit = 1, kGetCount = 2, kInquire = 3, kExit = 7, kNewInquire = 8;

class ZeltaCpl : public ::testing::Test {
protected:
    void SetUp() override {
        m_library = LoadLibraryA("Zelta.cpl");
        ASSERT_NE(m_library, nullptr) << "LoadLibraryA(\"Zelta.cpl\") failed: " << GetLastError();
        m_applet = reinterpret_cast<AppletProc>(reinterpret_cast<void*>(GetProcAddress(m_library, "CPlApplet")));
        ASSERT_NE(m_applet, nullptr);
    }
    void TearDown() override {
        if (m_library)
            FreeLibrary(m_library);
    }
    LONG Send(UINT message, LPARAM param1 = 0, LPARAM param2 = 0) { return m_applet(nullptr, message, param1, param2); }

    HMODULE m_library = nullptr;
    AppletProc m_applet = nullptr;
};

std::string Bytes(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

// CPL_INIT, CPL_GETCOUNT, CPL_INQUIRE and CPL_EXIT
TEST_F(ZeltaCpl, AnswersTheControlPanelsMessages) {
    EXPECT_EQ(Send(kInit), 1);
    EXPECT_EQ(Send(kGetCount), 1);
    std::uint8_t inquire[16];
    std::memset(inquire, 0xA5, sizeof inquire);
    EXPECT_EQ(Send(kInquire, 0, reinterpret_cast<LPARAM>(inquire)), 0);
    EXPECT_EQ(Bytes(inquire, sizeof inquire), std::string(sizeof inquire, '\xA5')) << "CPL_INQUIRE fills nothing";
    EXPECT_EQ(Send(kExit), 0);
}

// CPL_NEWINQUIRE: the platform's record, single-byte packed, the pointer-sized fields at this
// build's offsets (x86_64: lData 8 bytes at 12, the icon at 20), nothing written beyond it.
TEST_F(ZeltaCpl, NewInquireFillsThePlatformsRecord) {
    static_assert(sizeof(void*) == 8, "the table runs the x86_64 build");
    std::uint8_t record[300];
    std::memset(record, 0xA5, sizeof record);
    ASSERT_EQ(Send(kInit), 1);
    EXPECT_EQ(Send(kNewInquire, 0, reinterpret_cast<LPARAM>(record)), 0);

    const std::string head("\xFC\x00\x00\x00" // size 252
                           "\x00\x00\x00\x00" // flags
                           "\x00\x00\x00\x00" // help context
                           "\x00\x00\x00\x00\x00\x00\x00\x00", // applet data
                           20);
    EXPECT_EQ(Bytes(record, 20), head);
    std::uint64_t icon = 0;
    std::memcpy(&icon, record + 20, 8);
    EXPECT_NE(icon, 0u) << "icon 128 is loaded";
    EXPECT_EQ(Bytes(record + 28, 21), std::string("Norvo Gateway Server\0", 21));
    EXPECT_EQ(Bytes(record + 60, 32), std::string("Configure Norvo Gateway Server.\0", 32));
    EXPECT_EQ(Bytes(record + 124, 10), std::string("admin.hlp\0", 10));
    EXPECT_EQ(Bytes(record + 252, 48), std::string(48, '\xA5')) << "nothing beyond the record";
}

} // namespace
