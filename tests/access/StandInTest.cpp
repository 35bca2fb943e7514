// The two stand-ins as any caller sees them: loaded by name, called through their functions.

#include "platform/SystemLibrary.h"
#include "platform/netapi/NetApi.h"
#include "platform/ras/RasApi.h"
#include "tests/common/TestSupport.h"
#include "tests/service/Fakes.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <vector>

using testing_support::BinDir;
using testing_support::TempDir;

namespace {

class HlpRasStandIn : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the library directory and
    // NORVO_PHONEBOOK are already set when Load is called. EXPECT is used because the ASSERT
    // macros return from the function and cannot be used in a constructor.
    HlpRasStandIn() {
        std::ofstream(m_dir.File("phonebook")) << "My ISP\n# comment\n\nWork\n";
        EXPECT_TRUE(m_library.Load(ras::kLibraryName, nullptr));
        m_enumEntries = m_library.Find<ras::RasEnumEntriesFn>(ras::kRasEnumEntries);
        m_dial = m_library.Find<ras::RasDialFn>(ras::kRasDial);
        m_hangUp = m_library.Find<ras::RasHangUpFn>(ras::kRasHangUp);
        m_status = m_library.Find<ras::RasGetConnectStatusFn>(ras::kRasGetConnectStatus);
        m_errorString = m_library.Find<ras::RasGetErrorStringFn>(ras::kRasGetErrorString);
        m_enumConnections = m_library.Find<ras::RasEnumConnectionsFn>(ras::kRasEnumConnections);
    }
    /// A dial command that records its arguments and input, and exits with `status`.
    std::string DialScript(int status) {
        std::string path = m_dir.File("dial.sh");
        // The script appends, so a dial and its later hang-up gather in one file in call order.
        // The temporary stream closes at the end of the statement, which puts the whole script on
        // disk before anything runs it.
        std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> " << m_dir.File("calls") << "\ncat >> "
                            << m_dir.File("calls") << "\nexit " << status << "\n";
        chmod(path.c_str(), 0700);
        return path;
    }
    std::string Calls() {
        // Before the first call the file does not exist; the unopened stream then yields no
        // characters and the result is "". The polling loop of the slow dial test relies on this.
        std::ifstream in(m_dir.File("calls"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    ras::RASDIALPARAMSA Params(const char* entry) {
        // Value initialisation zeroes the fields not set here. The copies are unchecked, so entry
        // names must fit szEntryName with their NUL.
        ras::RASDIALPARAMSA p{};
        p.dwSize = sizeof p;
        std::strcpy(p.szEntryName, entry);
        std::strcpy(p.szUserName, "joe");
        std::strcpy(p.szPassword, "pw");
        return p;
    }

    // The order of these members matters: m_phonebook's initialiser uses m_dir, and destruction
    // runs backwards, so the library goes before the settings and the folder it was used with.
    TempDir m_dir;
    platform::ScopedLibraryDirectory m_libraries{BinDir()};
    service_test::ScopedEnv m_phonebook{"NORVO_PHONEBOOK", m_dir.File("phonebook")};
    platform::SystemLibrary m_library;
    ras::RasEnumEntriesFn m_enumEntries = nullptr;
    ras::RasDialFn m_dial = nullptr;
    ras::RasHangUpFn m_hangUp = nullptr;
    ras::RasGetConnectStatusFn m_status = nullptr;
    ras::RasGetErrorStringFn m_errorString = nullptr;
    ras::RasEnumConnectionsFn m_enumConnections = nullptr;
};

TEST_F(HlpRasStandIn, ListsThePhonebookAndAsksForRoom) {
    std::vector<ras::RASENTRYNAMEA> entries(2);
    for (auto& e : entries)
        e.dwSize = 264;
    // Room for one record where two are needed. The 9 is a leftover value, so reading 0 afterwards
    // shows that the refused call wrote the count; bytes comes back as 2 * 264 = 528.
    ras::DWORD bytes = 264, count = 9;
    EXPECT_EQ(m_enumEntries(nullptr, nullptr, entries.data(), &bytes, &count), ras::ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(bytes, 528u);
    EXPECT_EQ(count, 0u);
    bytes = 528;
    EXPECT_EQ(m_enumEntries(nullptr, nullptr, entries.data(), &bytes, &count), ras::kSuccess);
    ASSERT_EQ(count, 2u);
    EXPECT_STREQ(entries[0].szEntryName, "My ISP");
    EXPECT_STREQ(entries[1].szEntryName, "Work");

    // The record size is checked in the first element: 260 instead of 264 is refused although the
    // buffer is large enough.
    entries[0].dwSize = 260;
    EXPECT_EQ(m_enumEntries(nullptr, nullptr, entries.data(), &bytes, &count), ras::ERROR_INVALID_SIZE);
    entries[0].dwSize = 264;
    // NORVO_PHONEBOOK still names a good file here, so the failure shows that a path given as an
    // argument takes precedence over it.
    std::string missing = m_dir.File("none");
    EXPECT_EQ(m_enumEntries(nullptr, missing.c_str(), entries.data(), &bytes, &count),
              ras::ERROR_CANNOT_OPEN_PHONEBOOK);
}

TEST_F(HlpRasStandIn, DialsThroughTheDialCommand) {
    service_test::ScopedEnv dial("NORVO_DIAL", DialScript(0));
    auto params = Params("Work");
    ras::HRASCONN connection = 0;
    ASSERT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::kSuccess);
    EXPECT_NE(connection, 0u);
    // The action and the entry name arrive as arguments, the user name and password as two lines
    // of standard input, which keeps the password off the command line.
    EXPECT_EQ(Calls(), "dial Work\njoe\npw\n");

    ras::RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    EXPECT_EQ(m_status(connection, &status), ras::kSuccess);
    EXPECT_EQ(status.rasconnstate, ras::RASCS_Connected);
    ras::RASCONNA connections[2] = {};
    // Only the first element carries its size; bytes gives the room of the whole array.
    connections[0].dwSize = sizeof(ras::RASCONNA);
    ras::DWORD bytes = sizeof connections, count = 0;
    EXPECT_EQ(m_enumConnections(connections, &bytes, &count), ras::kSuccess);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(connections[0].szEntryName, "Work");

    EXPECT_EQ(m_hangUp(connection), ras::kSuccess);
    // The hang-up adds one line and no input after it, so it passes no credentials to the command.
    EXPECT_EQ(Calls(), "dial Work\njoe\npw\nhangup Work\n");
    EXPECT_EQ(m_hangUp(connection), ras::ERROR_INVALID_HANDLE);
    EXPECT_EQ(m_status(connection, &status), ras::ERROR_INVALID_HANDLE);
}

// The phone book is UTF-8; its callers hold Windows-1252 names, and the dial command gets UTF-8 again.
// A name that code page cannot hold is no entry.
TEST_F(HlpRasStandIn, NamesAreWindows1252ToCallersAndUtf8ToTheDialCommand) {
    // Opening the stream truncates the fixture's phone book. The library is already loaded by now,
    // so the new names are seen only because the file is read later than that. The second name
    // starts with a Greek omega, which Windows-1252 lacks, leaving one entry.
    std::ofstream(m_dir.File("phonebook")) << "Caf\xC3\xA9 \xE2\x82\xAC\n\xCE\xA9mega\n";
    std::vector<ras::RASENTRYNAMEA> entries(2);
    for (auto& e : entries)
        e.dwSize = 264;
    ras::DWORD bytes = 528, count = 0;
    ASSERT_EQ(m_enumEntries(nullptr, nullptr, entries.data(), &bytes, &count), ras::kSuccess);
    ASSERT_EQ(count, 1u);
    EXPECT_STREQ(entries[0].szEntryName, "Caf\xE9 \x80");

    service_test::ScopedEnv dial("NORVO_DIAL", DialScript(0));
    auto params = Params("Caf\xE9 \x80");
    // The password is converted too: byte E9 goes in and C3 A9 reaches the command's input.
    std::strcpy(params.szPassword, "p\xE9");
    ras::HRASCONN connection = 0;
    ASSERT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::kSuccess);
    EXPECT_EQ(m_hangUp(connection), ras::kSuccess);
    EXPECT_EQ(Calls(), "dial Caf\xC3\xA9 \xE2\x82\xAC\njoe\np\xC3\xA9\nhangup Caf\xC3\xA9 \xE2\x82\xAC\n");
}

TEST_F(HlpRasStandIn, DialFailuresHaveTheirNumbersAndTexts) {
    auto unknown = Params("Nowhere");
    ras::HRASCONN connection = 0;
    EXPECT_EQ(m_dial(nullptr, nullptr, &unknown, 0, nullptr, &connection), ras::ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    {
        // A command that runs and exits with a non-zero status is a device error; one that cannot
        // be started, as in the next block, is no answer. Each block's scope ends its NORVO_DIAL
        // setting, so the last dial of the test sees none.
        service_test::ScopedEnv dial("NORVO_DIAL", DialScript(3));
        auto params = Params("My ISP");
        EXPECT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::ERROR_FROM_DEVICE);
    }
    {
        service_test::ScopedEnv dial("NORVO_DIAL", m_dir.File("no-such-command"));
        auto params = Params("My ISP");
        EXPECT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::ERROR_NO_ANSWER);
    }
    char text[256];
    EXPECT_EQ(m_errorString(ras::ERROR_CANNOT_FIND_PHONEBOOK_ENTRY, text, sizeof text), ras::kSuccess);
    EXPECT_STREQ(text, "The phone book entry cannot be found.");
    // A text that does not fit is refused, not cut to the five bytes offered.
    EXPECT_EQ(m_errorString(ras::ERROR_FROM_DEVICE, text, 5), ras::ERROR_BUFFER_TOO_SMALL);
    // Without a dial command this machine's network is the connection.
    auto params = Params("My ISP");
    EXPECT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::kSuccess);
    EXPECT_EQ(m_hangUp(connection), ras::kSuccess);
}

TEST_F(HlpRasStandIn, AHangUpFromAnotherThreadEndsADialInProgress) {
    std::string path = m_dir.File("slow-dial.sh");
    // With exec the sleep replaces the shell, so ending the command's process ends the sleep as
    // well. For a hang-up the bracket test is false and the script exits with 1, yet the hang-up
    // is still expected to succeed.
    std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> " << m_dir.File("calls")
                        << "\n[ \"$1\" = dial ] && exec sleep 60\n";
    chmod(path.c_str(), 0700);
    service_test::ScopedEnv dial("NORVO_DIAL", path);
    auto params = Params("Work");
    ras::HRASCONN connection = 0;
    ras::DWORD result = 0;
    auto start = std::chrono::steady_clock::now();
    // The dial blocks until its command ends, so it needs a thread of its own. result is a plain
    // variable and may be read only after the join.
    std::thread dialing([&] { result = m_dial(nullptr, nullptr, &params, 0, nullptr, &connection); });
    // The handle is handed out before the dial command runs.
    ras::HRASCONN handed = 0;
    // Both conditions are needed: a handle alone does not show that the command has started, and
    // an early hang-up could leave "dial Work" out of the record. The dialing thread writes
    // connection meanwhile, hence the atomic load.
    while ((handed = std::atomic_ref<ras::HRASCONN>(connection).load()) == 0 || Calls().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ras::RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    EXPECT_EQ(m_status(handed, &status), ras::kSuccess);
    EXPECT_EQ(status.rasconnstate, ras::RASCS_OpenPort);
    EXPECT_EQ(m_hangUp(handed), ras::kSuccess);
    dialing.join();
    EXPECT_EQ(result, ras::ERROR_USER_DISCONNECTION);
    // The limit lies well below the script's 60 seconds, so a dial that merely waited for the
    // sleep to finish would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(Calls(), "dial Work\nhangup Work\n");
    EXPECT_EQ(m_hangUp(handed), ras::ERROR_INVALID_HANDLE);
    char text[256];
    EXPECT_EQ(m_errorString(ras::ERROR_USER_DISCONNECTION, text, sizeof text), ras::kSuccess);
    EXPECT_STREQ(text, "The port was disconnected by the user.");
}

TEST_F(HlpRasStandIn, AFailedDialHandsOutAHandleToHangUp) {
    service_test::ScopedEnv dial("NORVO_DIAL", DialScript(3));
    auto params = Params("Work");
    ras::HRASCONN connection = 0;
    EXPECT_EQ(m_dial(nullptr, nullptr, &params, 0, nullptr, &connection), ras::ERROR_FROM_DEVICE);
    // The failure code does not mean there is nothing to release: the handle stays valid in the
    // disconnected state until the caller hangs it up, and that works once.
    ASSERT_NE(connection, 0u);
    ras::RASCONNSTATUSA status{};
    status.dwSize = sizeof status;
    EXPECT_EQ(m_status(connection, &status), ras::kSuccess);
    EXPECT_EQ(status.rasconnstate, ras::RASCS_Disconnected);
    EXPECT_EQ(m_hangUp(connection), ras::kSuccess);
    EXPECT_EQ(m_hangUp(connection), ras::ERROR_INVALID_HANDLE);
}

TEST(HlpNetApiStandIn, AccountsComeInBatches) {
    // This directory holds a build of the library with 300 accounts, loaded under the usual name.
    platform::ScopedLibraryDirectory libraries(BinDir() + "/standin-tests/accounts-300");
    platform::SystemLibrary library;
    ASSERT_TRUE(library.Load(netapi::kLibraryName, nullptr));
    auto query = library.Find<netapi::NetQueryDisplayInformationFn>(netapi::kNetQueryDisplayInformation);
    auto bufferFree = library.Find<netapi::NetApiBufferFreeFn>(netapi::kNetApiBufferFree);
    ASSERT_TRUE(query && bufferFree);

    netapi::DWORD count = 0;
    void* buffer = nullptr;
    // ERROR_MORE_DATA still delivers a filled buffer, which the caller must free like that of a
    // successful call.
    EXPECT_EQ(query(nullptr, 1, 0, 256, 24576, &count, &buffer), netapi::ERROR_MORE_DATA);
    ASSERT_EQ(count, 256u);
    auto* users = static_cast<netapi::NetDisplayUser*>(buffer);
    EXPECT_EQ(std::u16string(users[0].name), u"user000");
    // The last record's nextIndex is where the following query starts: records 0 to 255 were
    // returned, so it is 256.
    netapi::DWORD next = users[255].nextIndex;
    EXPECT_EQ(next, 256u);
    bufferFree(buffer);

    EXPECT_EQ(query(nullptr, 1, next, 256, 24576, &count, &buffer), netapi::NERR_Success);
    EXPECT_EQ(count, 44u);
    // The second batch has 300 - 256 = 44 records, and its index 43 is account 256 + 43 = 299.
    EXPECT_EQ(std::u16string(static_cast<netapi::NetDisplayUser*>(buffer)[43].name), u"user299");
    bufferFree(buffer);

    // A small preferred size gives fewer, but at least one.
    EXPECT_EQ(query(nullptr, 1, 0, 256, 1, &count, &buffer), netapi::ERROR_MORE_DATA);
    EXPECT_EQ(count, 1u);
    bufferFree(buffer);
    EXPECT_EQ(query(nullptr, 2, 0, 256, 24576, &count, &buffer), netapi::ERROR_INVALID_LEVEL);
    // A null server name means this machine; naming another server is refused.
    EXPECT_EQ(query(u"\\\\elsewhere", 1, 0, 256, 24576, &count, &buffer), netapi::ERROR_BAD_NETPATH);
}

} // namespace
