// The test dial without a window, on the dial-up stand-in loaded by name: connected, failed with
// the library's text, and cancelled before the library has a handle, while dialing or after the
// dial, with the hang-up each leaves.

#include "settings/TestDial.h"

#include "platform/SystemLibrary.h"
#include "tests/common/TestSupport.h"
#include "tests/service/Fakes.h"

#include <chrono>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

using namespace admin;

/// How the test ends the dial: not at all, once the dial command has its input, or once the
/// dial has ended.
enum class CancelWhen { Never, WhileDialing, AfterDial };

class TestDialTest : public ::testing::Test {
protected:
    TestDialTest() { std::ofstream(m_dir.File("phonebook")) << "My ISP\nWork\n"; }

    /// A dial command that records its calls and the dial's input, then ends with `status`;
    /// with `wait` a dial waits until it is ended.
    void DialCommand(int status, bool wait) {
        const std::string path = m_dir.File("dial.sh");
        std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> '" << m_dir.File("calls") << "'\n"
                            << "[ \"$1\" = dial ] && cat >> '" << m_dir.File("calls") << "'\n"
                            << (wait ? "[ \"$1\" = dial ] && exec sleep 60\n" : "") << "exit " << status << "\n";
        chmod(path.c_str(), 0700);
        m_dial.emplace("NORVO_DIAL", path);
    }
    std::string Calls() const {
        std::ifstream in(m_dir.File("calls"));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    /// Waits (at most 10 seconds) until the calls hold `text`.
    bool CallsShow(const std::string& text) const {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (Calls().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    testing_support::TempDir m_dir;
    platform::ScopedLibraryDirectory m_libraries{testing_support::BinDir()};
    service_test::ScopedEnv m_phonebook{"NORVO_PHONEBOOK", m_dir.File("phonebook")};
    std::optional<service_test::ScopedEnv> m_dial;
};

TEST_F(TestDialTest, OutcomesAndTheHangUpEachLeaves) {
    const struct {
        const char* what;
        int status;
        bool wait;
        const char* entry;
        CancelWhen cancel;
        TestDialOutcome outcome;
        const char* text;
        bool hangUpPending;
        const char* calls; // once a pending hang-up is done
    } cases[] = {
        {"connected", 0, false, "My ISP", CancelWhen::Never, TestDialOutcome::Connected, "", true,
         "dial My ISP\nann\nsecret\nhangup My ISP\n"},
        {"the dial command fails", 3, false, "My ISP", CancelWhen::Never, TestDialOutcome::Failed,
         "The dial command reported an error.", true, "dial My ISP\nann\nsecret\nhangup My ISP\n"},
        {"no such entry: no handle to hang up", 0, false, "Nowhere", CancelWhen::Never, TestDialOutcome::Failed,
         "The phone book entry cannot be found.", false, ""},
        {"cancelled while dialing", 0, true, "My ISP", CancelWhen::WhileDialing, TestDialOutcome::Cancelled, "", false,
         "dial My ISP\nann\nsecret\nhangup My ISP\n"},
        {"cancelled once connected", 0, false, "My ISP", CancelWhen::AfterDial, TestDialOutcome::Cancelled, "", false,
         "dial My ISP\nann\nsecret\nhangup My ISP\n"},
        {"cancelled after a failed dial", 3, false, "My ISP", CancelWhen::AfterDial, TestDialOutcome::Cancelled, "",
         false, "dial My ISP\nann\nsecret\nhangup My ISP\n"},
        {"cancelled after a dial without a handle", 0, false, "Nowhere", CancelWhen::AfterDial,
         TestDialOutcome::Cancelled, "", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(m_dir.File("calls"));
        DialCommand(c.status, c.wait);
        DialUpLibrary library;
        ASSERT_EQ(library.Load(), DialUpAvailability::Installed) << "the stand-in is built with the tests";
        TestDial dial(library, TestDialParameters(c.entry, "ann", "secret", false));

        std::thread dialing([&dial] { dial.Dial(); });
        if (c.cancel == CancelWhen::WhileDialing) {
            EXPECT_TRUE(CallsShow("secret\n")) << "the dial command runs";
            dial.Cancel();
        }
        dialing.join();
        if (c.cancel == CancelWhen::AfterDial)
            dial.Cancel();

        TestDialResult result = dial.Result();
        EXPECT_EQ(result.outcome, c.outcome);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(dial.HangUpPending(), c.hangUpPending);
        if (dial.HangUpPending())
            dial.HangUp();
        EXPECT_FALSE(dial.HangUpPending()) << "hung up once";
        EXPECT_EQ(Calls(), c.calls);
    }
}

// A cancel that comes before the library has a handle waits for it, looking on the clock, then
// ends the dial (which would otherwise run for a minute). The dial starts only once the cancel is
// waiting.
TEST_F(TestDialTest, ACancelBeforeTheHandleWaitsForIt) {
    DialCommand(0, true);
    DialUpLibrary library;
    ASSERT_EQ(library.Load(), DialUpAvailability::Installed);
    TestDial dial(library, TestDialParameters("Work", "", "", true));
    std::promise<void> waiting;
    service_test::FakeClock clock;
    clock.onSleep = [&] {
        if (clock.sleeps.size() == 1)
            waiting.set_value();
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // not a busy loop meanwhile
    };
    platform::ScopedClock scopedClock(clock);
    std::thread cancelling([&dial] { dial.Cancel(); });
    EXPECT_EQ(waiting.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the cancel waits for the handle on the clock";
    dial.Dial();
    cancelling.join();
    ASSERT_FALSE(clock.sleeps.empty());
    EXPECT_EQ(clock.sleeps.front(), 10u);
    EXPECT_EQ(dial.Result().outcome, TestDialOutcome::Cancelled);
    // The hang-up succeeded, so it ended the dial (its command may not have got far).
    EXPECT_FALSE(dial.HangUpPending());
    EXPECT_TRUE(Calls().ends_with("hangup Work\n")) << Calls();
}

/// The voluntary context switches of the calling thread so far, or nullopt where the system does
/// not count them.
std::optional<long> VoluntarySwitches() {
    std::ifstream status("/proc/thread-self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("voluntary_ctxt_switches:"))
            return std::stol(line.substr(line.find(':') + 1));
    }
    return std::nullopt;
}

// The stand-in waits for its dial command to end, or to be hung up, without waking up meanwhile:
// a dial of a second or more costs its thread a few switches, where a poll would cost one each
// time it looks.
TEST_F(TestDialTest, TheStandInWaitsForTheDialCommandWithoutPolling) {
    if (!VoluntarySwitches())
        GTEST_SKIP() << "this system does not count a thread's context switches (/proc/thread-self/status)";
    const std::string release = m_dir.File("release");
    const std::string path = m_dir.File("dial.sh");
    std::ofstream(path) << "#!/bin/sh\necho \"$1 $2\" >> '" << m_dir.File("calls") << "'\n"
                        << "[ \"$1\" = dial ] && while [ ! -e '" << release << "' ]; do sleep 0.05; done\nexit 0\n";
    chmod(path.c_str(), 0700);
    m_dial.emplace("NORVO_DIAL", path);
    DialUpLibrary library;
    ASSERT_EQ(library.Load(), DialUpAvailability::Installed);
    TestDial dial(library, TestDialParameters("Work", "", "", true));
    long switches = 0;
    std::thread dialing([&] {
        long before = VoluntarySwitches().value_or(0);
        dial.Dial();
        switches = VoluntarySwitches().value_or(0) - before;
    });
    EXPECT_TRUE(CallsShow("dial Work\n")) << "the dial command runs";
    // Long enough for a poll every 50 ms to look twenty times.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::ofstream(release) << "";
    dialing.join();
    EXPECT_EQ(dial.Result().outcome, TestDialOutcome::Connected);
    EXPECT_LT(switches, 10) << switches;
    dial.HangUp();
}

} // namespace
