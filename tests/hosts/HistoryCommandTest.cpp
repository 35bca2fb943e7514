// `norvo history` on a store file, run as scripts run it: restores give back every byte, the budget
// drops the oldest versions, an older store gains its history, reads leave the file alone, and a
// writer killed part-way leaves its change and its version together or neither.

#include "platform/History.h"
#include "platform/Registry.h"
#include "store/ValueDescription.h"
#include "tests/common/TestSupport.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::ShellQuote;
using testing_support::TempDir;

// Each test runs the built program as a separate process per command, so the store file is the
// only thing that carries state from one command to the next. Results are read back in three ways:
// the command's output, the history opened in this process, and plain SQL. Version numbers count
// up from 1 with each recorded change, so adding or moving a command in a test shifts the numbers
// that later lines name.
class HistoryCommandTest : public testing::Test {
protected:
    // The arguments reach the shell unquoted. A backslash is therefore written four times here:
    // C++ makes it two, the shell one. It also lets a caller add a redirection, or a second
    // --registry, which the tests expect to win over the one given first.
    RunResult Norvo(const std::string& arguments) {
        return testing_support::RunShell(ShellQuote(testing_support::BinDir() + "/norvo") + " --registry " +
                                             ShellQuote(m_store) + " " + arguments,
                                         m_dir);
    }
    // Two equal exports are how the tests decide that the configuration is the same. Only the
    // output is returned, so a failed export is not noticed here.
    std::string Export() { return Norvo("reg export HKLM\\\\Software").out; }
    // Gives the list newest first; 0 and the empty string leave it uncut. A failure is recorded
    // without ending the test, and the list then comes back empty, so check its size before taking
    // an element.
    std::vector<platform::HistoryVersion> Versions() {
        std::string error;
        auto history = platform::OpenStoreHistory(m_store, &error);
        std::vector<platform::HistoryVersion> list;
        EXPECT_TRUE(history && history->Versions(0, "", &list)) << error;
        return list;
    }
    // Changes the store without the program, to build states its own commands would not leave. A
    // failed ASSERT_EQ leaves only this helper; the calling test goes on.
    void Sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(m_store.c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // Has to stay above m_store, whose initializer calls it: members are initialized in the order
    // of their declaration.
    TempDir m_dir;
    const std::string m_store = m_dir.File("registry.db");
};

TEST_F(HistoryCommandTest, RestoreGivesBackEveryByteAndIsItselfRestorable) {
    // Each step has to record exactly one version, so that step n is version n. Together they add,
    // overwrite and delete a value, make and delete a nested key, and store binary data.
    const char* steps[] = {
        "reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 80",
        "reg add HKLM\\\\Software\\\\A\\\\Deep\\\\Er /v Name /d first",
        "reg add HKLM\\\\Software\\\\A /v Later /d second",
        "reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 8080 /f",
        "reg delete HKLM\\\\Software\\\\A /v Later /f",
        "reg delete HKLM\\\\Software\\\\A\\\\Deep /f",
        "reg add HKLM\\\\Software\\\\B /v New /t REG_BINARY /d 0102",
    };
    std::vector<std::string> exports;
    for (const char* step : steps) {
        ASSERT_EQ(Norvo(step).status, 0) << step;
        // Taken after step n, this is the state that restoring version n must give: version 1 is
        // exports[0].
        exports.push_back(Export());
    }
    auto versions = Versions();
    ASSERT_EQ(versions.size(), std::size(steps));
    EXPECT_EQ(versions.front().writer, "norvo reg add");
    EXPECT_EQ(versions[1].writer, "norvo reg delete");
    // The last step also makes key B, but only the value New is counted.
    EXPECT_EQ(versions.front().values, 1);
    EXPECT_EQ(versions.front().pid > 0, true);

    // Each restore starts from what the one before it left. Restoring 1 has to take away key B and
    // everything else after the first step, and restoring 7 has to bring B back.
    for (std::size_t n = 1; n <= std::size(steps); ++n) {
        RunResult restored = Norvo("history restore " + std::to_string(n) + " --yes");
        ASSERT_EQ(restored.status, 0) << restored.err;
        EXPECT_EQ(Export(), exports[n - 1]) << "after restoring " << n;
    }
    // Each restore is a version of its own: going back to the first restore's undoes the others.
    versions = Versions();
    EXPECT_EQ(versions.front().writer, "history restore " + std::to_string(std::size(steps)));
    // Seven steps and then seven restores: version 8 is the restore of version 1, so its state is
    // exports[0] again.
    std::int64_t firstRestore = static_cast<std::int64_t>(std::size(steps)) + 1;
    ASSERT_EQ(Norvo("history restore " + std::to_string(firstRestore) + " --yes").status, 0);
    EXPECT_EQ(Export(), exports[0]);
    // Without --yes and a terminal, nothing is changed.
    RunResult asked = Norvo("history restore 3 < /dev/null");
    EXPECT_EQ(asked.status, 1);
    EXPECT_NE(asked.err.find("--yes"), std::string::npos) << asked.err;
    // Version 3 holds Deep and Later, which exports[0] lacks, so a restore done without consent
    // would show here.
    EXPECT_EQ(Export(), exports[0]);
}

TEST_F(HistoryCommandTest, ShowAndDiffGiveTheDescribedLinesThatDiffer) {
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 80").status, 0);
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 8080 /f").status, 0);
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 8081 /f").status, 0);
    // Builds the expected text with the describing function itself, so the test does not fix its
    // wording. The DWORD is laid out low byte first: 8080 is 0x1F90 and becomes 90 1F 00 00. Only
    // two bytes are filled, enough for ports up to 65535.
    auto line = [](std::uint32_t port) {
        std::uint8_t bytes[4] = {static_cast<std::uint8_t>(port), static_cast<std::uint8_t>(port >> 8), 0, 0};
        return store::DescribeValue("Software\\A", "Port", platform::REG_DWORD, bytes, false).lines.at(0);
    };
    RunResult show = Norvo("history show 2");
    ASSERT_EQ(show.status, 0) << show.err;
    EXPECT_NE(show.out.find("norvo reg add"), std::string::npos) << show.out;
    // `show 2` compares version 2 with the one before it. The line breaks in the pattern require
    // the two lines to be whole and next to each other.
    EXPECT_NE(show.out.find("\n- " + line(80) + "\n+ " + line(8080) + "\n"), std::string::npos) << show.out;
    RunResult diff = Norvo("history diff 1");
    // With one number the comparison runs from that version to the present state, so 8080, the
    // step between, does not appear.
    EXPECT_NE(diff.out.find("\n- " + line(80) + "\n+ " + line(8081) + "\n"), std::string::npos) << diff.out;
    RunResult between = Norvo("history diff 3 2 --json");
    // The order given is kept, even when it runs from newer to older.
    EXPECT_NE(between.out.find("\"from\": 3, \"to\": 2"), std::string::npos) << between.out;
    RunResult list = Norvo("history --json --limit 1");
    EXPECT_NE(list.out.find("\"number\": 3"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("\"number\": 2"), std::string::npos) << list.out;
    EXPECT_EQ(Norvo("history --key HKLM\\\\Software\\\\Other").out, "");
    // A number with no version is a failure, status 1; text that is no number is a usage error,
    // status 2.
    EXPECT_EQ(Norvo("history show 9").status, 1);
    EXPECT_EQ(Norvo("history show x").status, 2);
}

TEST_F(HistoryCommandTest, TheBudgetDropsTheOldestAndKeepsAnOversizeChange) {
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A").status, 0);
    ASSERT_EQ(Norvo("history --keep 3 1M").status, 0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v v" + std::to_string(i) + " /d x").status, 0);
    auto versions = Versions();
    ASSERT_EQ(versions.size(), 3u);
    // The first add is version 1 and the five in the loop are 2 to 6; setting the budget takes no
    // number. Keeping three leaves 4, 5 and 6, which are not renumbered.
    EXPECT_EQ(versions.front().number, 6);
    EXPECT_EQ(versions.back().number, 4);

    ASSERT_EQ(Norvo("history --keep 100 200").status, 0);
    // 600 hex digits are 300 bytes of data, above the size limit of 200 by themselves. The older
    // versions go, but the newest stays although it does not fit.
    std::string big(600, 'A');
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v big /t REG_BINARY /d " + big).status, 0);
    versions = Versions();
    ASSERT_EQ(versions.size(), 1u);
    EXPECT_EQ(versions.front().number, 7);
    EXPECT_EQ(Norvo("history --keep 0 1").status, 2);
    // The budget lives outside the tree: not exported.
    EXPECT_EQ(Export().find("200"), std::string::npos);
}

TEST_F(HistoryCommandTest, AnOlderStoreGainsItsHistoryAndANewerOneIsRefused) {
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Before /d old").status, 0);
    // As an earlier version left it: no history.
    Sql("DROP TABLE history; DROP TABLE history_budget; PRAGMA user_version=1;");
    std::string before = Export();
    // Reading a store without history is no error and prints nothing; the write that follows is
    // what adds the history.
    EXPECT_EQ(Norvo("history").out, "");
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v After /d new").status, 0);
    auto versions = Versions();
    // That one write records two versions: number 0 holds the state found before it, number 1 the
    // change itself. Restoring 0 therefore removes After and keeps Before.
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions.back().number, 0);
    EXPECT_EQ(versions.back().writer, "configuration before history began");
    ASSERT_EQ(Norvo("history restore 0 --yes").status, 0);
    EXPECT_EQ(Export(), before);

    Sql("PRAGMA user_version=3;");
    // Even a command that only reads is refused on a newer schema.
    RunResult refused = Norvo("reg query HKLM\\\\Software\\\\A");
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("schema 3, this program knows 2"), std::string::npos) << refused.err;
}

TEST_F(HistoryCommandTest, ReadingTheHistoryWritesNothing) {
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 80").status, 0);
    ASSERT_EQ(Norvo("reg add HKLM\\\\Software\\\\A /v Port /t REG_DWORD /d 81 /f").status, 0);
    // Both files are compared because SQLite may put a change into the write-ahead log and leave
    // the main file as it was.
    std::string file = ReadFile(m_store), log = ReadFile(m_store + "-wal");
    for (const char* read : {"history", "history show 1", "history diff 1", "history diff 1 2 --json"})
        EXPECT_EQ(Norvo(read).status, 0) << read;
    EXPECT_EQ(ReadFile(m_store), file);
    EXPECT_EQ(ReadFile(m_store + "-wal"), log);
    EXPECT_EQ(Norvo("--registry " + ShellQuote(m_dir.File("none.db")) + " history").status, 1);
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("none.db")));
}

// A store its reader cannot write, in a folder it cannot write either, shows its history.
TEST_F(HistoryCommandTest, AReadOnlyStoreShowsItsHistory) {
    const testing_support::OrdinaryUser user = testing_support::PrepareOrdinaryUser(m_dir, {"norvo"});
    if (!user.skip.empty())
        GTEST_SKIP() << user.skip;
    const std::string folder = m_dir.File("ro"), store = folder + "/registry.db";
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(Norvo("--registry " + ShellQuote(store) + " reg add HKLM\\\\Software\\\\A /v x /d y").status, 0);
    { // the log folded into the file, as a store no one has open is
        std::string error;
        // The returned registry is not kept, so it closes at the end of this statement. When the
        // last connection closes, SQLite moves the log into the store file and removes it.
        platform::OpenSqliteRegistry(store, &error);
    }
    ASSERT_EQ(chown(folder.c_str(), user.id, user.id), 0);
    // Mode 0400 lets only the owner read, so the store must belong to the user who runs the
    // command.
    ASSERT_EQ(chown(store.c_str(), user.id, user.id), 0);
    ASSERT_EQ(chmod(store.c_str(), 0400), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    RunResult shown = testing_support::RunShell(user.prefix + ShellQuote(user.bin + "/norvo") + " --registry " +
                                                    ShellQuote(store) + " history show 1",
                                                m_dir);
    // Done before the checks: the temporary folder can be cleared only when its subfolders are
    // writable again.
    chmod(folder.c_str(), 0755);
    EXPECT_EQ(shown.status, 0) << shown.err;
    EXPECT_NE(shown.out.find("norvo reg add"), std::string::npos) << shown.out;
}

// registry_writer makes one change a value (at most 900, within the budget); killed at any moment,
// each value has its version and each version its value.
TEST_F(HistoryCommandTest, AKilledWriterLeavesNoChangeWithoutItsVersion) {
    // Delays of 150, 270, 390 and 510 ms stop the writer at different points. Each round has a
    // store of its own, so the counts start from nothing.
    for (int kill = 0; kill < 4; ++kill) {
        std::string store = m_dir.File("kill" + std::to_string(kill) + ".db");
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            std::string writer = testing_support::BinDir() + "/registry_writer";
            execl(writer.c_str(), writer.c_str(), store.c_str(), "v", "900", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit keeps the child from running the test program's
            // exit handlers.
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(150 + 120 * kill));
        ::kill(pid, SIGKILL);
        int status = 0;
        // Waits until the writer is gone and its file locks are released. The status is not looked
        // at: the counts must agree even if the writer finished before the signal.
        waitpid(pid, &status, 0);
        std::string error;
        auto registry = platform::OpenSqliteRegistry(store, &error, platform::StoreMode::ReadOnly);
        ASSERT_TRUE(registry) << error;
        platform::HKEY key = 0;
        std::size_t values = 0;
        // If the key is not there, the writer was stopped before making it; values stays 0 and the
        // history must then be empty.
        if (registry->OpenKey(platform::HKEY_LOCAL_MACHINE, "Software\\Shared", platform::KEY_READ, &key) ==
            platform::ERROR_SUCCESS) {
            std::string name;
            // The count so far is also the next index, so the loop ends at the first index without
            // a value.
            while (registry->EnumValue(key, static_cast<platform::DWORD>(values), &name, nullptr, nullptr) ==
                   platform::ERROR_SUCCESS)
                ++values;
            registry->CloseKey(key);
        }
        auto history = platform::OpenStoreHistory(store, &error);
        ASSERT_TRUE(history) << error;
        std::vector<platform::HistoryVersion> versions;
        ASSERT_TRUE(history->Versions(0, "", &versions));
        // The key was made by a version of its own; each value after it by one.
        std::size_t recorded = 0;
        for (const auto& v : versions)
            recorded += static_cast<std::size_t>(v.values);
        EXPECT_EQ(recorded, values) << "killed after " << values << " values";
        // 350 values need 351 versions, the first one for the key, which adds 0 to recorded. With
        // the key alone it is one version and no values.
        EXPECT_EQ(versions.size(), values + (versions.empty() ? 0 : 1));
    }
}

} // namespace
