// The sheet killed part-way through its writes (sheet_kill_probe, whose every change to the store
// is slowed): an Apply leaves all of the shown pages' values or none, also when a script deleted a
// value while the sheet was open, and a first opening leaves the whole configuration or no key at
// all, so that the next opening installs it. The store is compared by its full export.

#include "platform/RegFile.h"
#include "tests/admin/AdminTestSupport.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <gmock/gmock.h>
#include <thread>
#include <unistd.h>

namespace admin_test {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPauseMs = "15";
/// Kills at this many moments spread over a whole run's writes.
constexpr int kKills = 6;

/// The probe as a child, its standard input and output on pipes.
class Probe : public testing_support::RunningProgram {
public:
    Probe(const std::string& store, const char* mode, const std::string& errors)
        : RunningProgram({testing_support::BinDir() + "/sheet_kill_probe", store, mode, kPauseMs}, errors),
          m_apply(std::string(mode) == "apply") {}

    /// Reads lines until `expected`; false when the probe ended first.
    bool Until(const std::string& expected) {
        for (std::string line = Line(); !line.empty(); line = Line()) {
            if (line == expected)
                return true;
        }
        return false;
    }
    /// An Apply waits until its sheet is open, lets `whileOpen` run (another program's change), and
    /// then applies; the other modes run straight on.
    void Start(const std::function<void()>& whileOpen) {
        if (!m_apply)
            return;
        EXPECT_TRUE(Until("ready"));
        if (whileOpen)
            whileOpen();
        EXPECT_TRUE(Write("go\n"));
    }

private:
    bool m_apply;
};

class SheetKillTest : public AdminTest {
protected:
    /// The configuration's full export from the store file; empty when it has no configuration.
    std::string Export() {
        std::string error, text;
        auto registry = platform::OpenSqliteRegistry(m_store, &error);
        if (!registry) {
            ADD_FAILURE() << error;
            return {};
        }
        if (!platform::ExportRegFile(*registry, kRoot, &text, &error))
            return {};
        return text;
    }
    /// The store file (and its side files) put back as `copy` holds it, or removed.
    void Restore(const std::string& copy) {
        for (const char* side : {"", "-wal", "-shm"})
            std::filesystem::remove(m_store + side);
        if (!copy.empty())
            std::filesystem::copy_file(copy, m_store);
    }
    /// Runs the probe to its end; how long from `from` to `to` took.
    Clock::duration RunWhole(const char* mode, const std::string& from, const std::string& to,
                             const std::function<void()>& whileOpen = {}) {
        Probe probe(m_store, mode, m_dir.File("probe-errors"));
        probe.Start(whileOpen);
        EXPECT_TRUE(probe.Until(from));
        Clock::time_point start = Clock::now();
        EXPECT_TRUE(probe.Until(to));
        Clock::duration took = Clock::now() - start;
        EXPECT_EQ(probe.Wait(), 0);
        return took;
    }
    /// Kills the probe `after` its line `from`; false when it had ended before.
    bool KillAfter(const char* mode, const std::string& from, Clock::duration after,
                   const std::function<void()>& whileOpen = {}) {
        Probe probe(m_store, mode, m_dir.File("probe-errors"));
        probe.Start(whileOpen);
        EXPECT_TRUE(probe.Until(from));
        std::this_thread::sleep_for(after);
        probe.Kill();
        return probe.Wait() == -1;
    }
    /// The store's installation by a first opening, kept in `m_installed`.
    void Install() {
        Restore("");
        RunWhole("open", "opening", "opened");
        std::filesystem::copy_file(m_store, m_installed);
    }
    /// A value deleted by another program, as `norvo reg delete` would.
    void DeleteValue(const std::string& suffix, const std::string& name) {
        std::string error;
        auto registry = platform::OpenSqliteRegistry(m_store, &error);
        ASSERT_TRUE(registry) << error;
        platform::HKEY key = 0;
        ASSERT_EQ(registry->OpenKey(platform::HKEY_LOCAL_MACHINE, Key(suffix), platform::KEY_ALL_ACCESS, &key),
                  platform::ERROR_SUCCESS);
        EXPECT_EQ(registry->DeleteValue(key, name), platform::ERROR_SUCCESS);
        registry->CloseKey(key);
    }

    /// Apply, killed at moments spread over its writes, leaves the old export or the new one.
    void ExpectApplyAllOrNothing(const std::function<void()>& whileOpen) {
        Install();
        Restore(m_installed);
        if (whileOpen)
            whileOpen();
        const std::string before = Export();
        Restore(m_installed);
        Clock::duration took = RunWhole("apply", "applying", "applied", whileOpen);
        const std::string after = Export();
        // Every page's section changed, so a mix of old and new would show.
        for (const char* suffix : {"]", "\\Statistics]", "\\RAS]", "\\Resources]", "\\Resources\\Security]", "\\Logs]",
                                   "\\Cache]"}) {
            auto section = [&](const std::string& text) {
                std::size_t at = text.find("\\3.0" + std::string(suffix));
                std::size_t end = at == std::string::npos ? at : text.find("\r\n[", at);
                return at == std::string::npos ? std::string() : text.substr(at, end - at);
            };
            EXPECT_NE(section(before), section(after)) << "the Apply changes " << suffix;
        }
        for (int k = 1; k <= kKills; ++k) {
            Restore(m_installed);
            KillAfter("apply", "applying", took * k / (kKills + 1), whileOpen);
            const std::string left = Export();
            EXPECT_TRUE(left == before || left == after) << "killed at " << k << "/" << kKills + 1 << ":\n" << left;
        }
    }

    const std::string m_store = m_dir.File("kill.db");
    const std::string m_installed = m_dir.File("installed.db");
};

TEST_F(SheetKillTest, AnApplyKilledPartWayLeavesAllOfItsValuesOrNone) {
    ExpectApplyAllOrNothing({});
}

// A script deleted a value of a shown page while the sheet was open: the Apply asks about it and
// writes with the store held again; killed, it leaves the script's deletion or the whole Apply.
TEST_F(SheetKillTest, AnApplyAfterAScriptDeletedAValueIsAllOrNothingToo) {
    ExpectApplyAllOrNothing([this] { DeleteValue("\\RAS", "RASPassword"); });
}

// A first opening killed part-way leaves no configuration at all (never a root key with part of
// the rest), and the next opening installs the whole of it.
TEST_F(SheetKillTest, AFirstOpeningKilledPartWayLeavesAllOrNothingAndTheNextOneInstalls) {
    Install();
    const std::string installed = Export();
    ASSERT_FALSE(installed.empty());
    Restore("");
    Clock::duration took = RunWhole("open", "opening", "opened");
    for (int k = 1; k <= kKills; ++k) {
        Restore("");
        KillAfter("open", "opening", took * k / (kKills + 1));
        const std::string left = Export();
        EXPECT_TRUE(left.empty() || left == installed) << "killed at " << k << "/" << kKills + 1 << ":\n" << left;
        RunWhole("open", "opening", "opened");
        EXPECT_EQ(Export(), installed) << "opened again after the kill at " << k;
    }
}

} // namespace
} // namespace admin_test
