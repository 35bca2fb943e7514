// `norvo check` as a program: a fresh first-run store passes and is left exactly as it was, a
// missing store is an error and stays missing, a folder the user may not write into is reported
// when run as an ordinary user, and `norvo service start` prints the check before starting.

#include "check/MachineProbes.h"
#include "platform/Registry.h"
#include "service/FirstTimeSetup.h"
#include "settings/SheetSettings.h"
#include "store/ConfigStore.h"
#include "store/ResourceRecord.h"
#include "tests/common/TestSupport.h"
#include "tests/service/Fakes.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace check_test {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

using Outcome = testing_support::RunResult;
using testing_support::ReadFile;
const auto Quote = testing_support::ShellQuote;

/// Every file below `root` with its size, modification time and content: what "unchanged" means.
std::string Tree(const fs::path& root) {
    std::string out;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat info {};
        lstat(entry.path().c_str(), &info);
        out += entry.path().string() + " " + std::to_string(info.st_mode) + " " + std::to_string(info.st_size) + " " +
               std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + "\n";
        if (entry.is_regular_file())
            out += ReadFile(entry.path().string()) + "\n";
    }
    return out;
}

class CheckCommandTest : public ::testing::Test {
protected:
    CheckCommandTest()
        : m_store(m_dir.File("registry.db")), m_marker("NORVO_MARKER", "norvo-check-test-" + std::to_string(getpid())),
          m_port("NORVO_CONTROL_PORT", std::to_string(40000 + getpid() % 20000)), m_given("NORVO_REGISTRY", std::nullopt),
          m_gateway("NORVO_GATEWAY", std::nullopt) {
        // Readable by the ordinary user of the permission test.
        chmod(m_dir.Path().c_str(), 0755);
    }

    /// A store as the sheet's first opening leaves it: every page's defaults, the default folders
    /// beside the store.
    void MakeFirstRunStore() {
        service_test::ScopedEnv given("NORVO_REGISTRY", m_store);
        std::string error;
        std::unique_ptr<platform::Registry> registry = platform::OpenSqliteRegistry(m_store, &error);
        ASSERT_TRUE(registry) << error;
        platform::SetCurrentRegistry(registry.get());
        testing_support::RecordingPresenter presenter;
        platform::ScopedPresenter scoped(presenter);
        {
            admin::SheetSettings settings;
            EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        }
        admin::SheetSettings reopened; // the next opening creates the folders
        platform::SetCurrentRegistry(nullptr);
    }

    /// Appends a service to "Resources" and "Default Group".
    void AddService(const store::ResourceRecord& record) {
        std::string error;
        std::unique_ptr<platform::Registry> registry = platform::OpenSqliteRegistry(m_store, &error);
        ASSERT_TRUE(registry) << error;
        platform::SetCurrentRegistry(registry.get());
        std::vector<store::ResourceRecord> records = store::DefaultResourceRecords();
        records.push_back(record);
        store::SilentConfigKey key(platform::KEY_WRITE, store::kResourcesSuffix);
        for (const char* name : {"Resources", "Default Group"})
            EXPECT_TRUE(store::WriteConfigBinary(key.Get(), name, store::EncodeResourceRecords(records)));
        key.Close();
        platform::SetCurrentRegistry(nullptr);
    }

    Outcome Norvo(const std::string& arguments, const std::string& prefix = "") {
        std::string command = prefix + Quote(m_bin + "/norvo") + " --registry " + Quote(m_store) +
                              " " + arguments;
        command += " </dev/null";
        chmod(m_out.Path().c_str(), 0777);
        return testing_support::RunShell(command, m_out);
    }

    /// The default services' ports must be free here for a run without errors.
    void SkipUnlessDefaultPortsFree() {
        for (int port : {8080, 2021, 1090, 7000}) {
            if (check::ProbePort(port, false) == check::PortState::InUse)
                GTEST_SKIP() << "port " << port << " of the default services is in use on this machine";
        }
    }

    testing_support::TempDir m_dir, m_out;
    std::string m_bin = testing_support::BinDir(); // where the norvo that runs lies
    std::string m_store;
    service_test::ScopedEnv m_marker, m_port, m_given, m_gateway;
};

TEST_F(CheckCommandTest, FreshFirstRunStorePassesAndIsLeftUnchanged) {
    MakeFirstRunStore();
    SkipUnlessDefaultPortsFree();
    const std::string before = Tree(m_dir.Path());
    Outcome run = Norvo("check");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_THAT(run.out, Not(HasSubstr("error:")));
    // No range is allowed yet: the one warning of a fresh store.
    EXPECT_EQ(run.out, "warning: Resources\\Security: no address range is allowed while 4 services are "
                       "set up: nobody may use the gateway; add your local network's range on the Allowed "
                       "Connections page (\"Generate\" adds this machine's subnets)\n");
    EXPECT_EQ(run.err, "");

    Outcome json = Norvo("check --json --no-network");
    EXPECT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.out.substr(0, 2), "[\n");
    EXPECT_THAT(json.out, HasSubstr("{\"severity\": \"warning\", \"key\": \"Resources\\\\Security\", \"value\": "
                                    "\"\", \"message\": \"no address range"));
    EXPECT_EQ(json.err, "norvo: name lookups skipped (--no-network)\n");
    EXPECT_EQ(Tree(m_dir.Path()), before);
}

TEST_F(CheckCommandTest, ScriptRangesOfAnUnlistedGroupAreNamed) {
    // A fresh store lists no group; a script's ranges land in "Default Group" all the same.
    MakeFirstRunStore();
    SkipUnlessDefaultPortsFree();
    ASSERT_EQ(Norvo("call WiseSetAddress 'CONNECTIONS=10.0.0.1 to 10.0.0.9\\r\\n' SECURITY=A").status, 0);
    Outcome run = Norvo("check --no-network");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "warning: Resources\\Security Default Group: holds 2 ranges, but \"TyrGroups\" does not list "
                       "the group, so the gateway lets in none of them; open the Allowed Connections page and press "
                       "OK, which lists the group with these ranges\n");
}

TEST_F(CheckCommandTest, MissingStoreIsAnErrorAndStaysMissing) {
    Outcome run = Norvo("check");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "norvo: no settings store at " + m_store + "\n");
    EXPECT_FALSE(fs::exists(m_store));
    EXPECT_TRUE(fs::is_empty(m_dir.Path()));
}

TEST_F(CheckCommandTest, UsageErrorsExitTwo) {
    MakeFirstRunStore();
    Outcome run = Norvo("check --fast");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "norvo: unknown option '--fast'\nusage: norvo check [--json] [--no-network]\n");
    Outcome help = Norvo("check --help");
    EXPECT_EQ(help.status, 0);
    EXPECT_THAT(help.out, HasSubstr("usage: norvo [--registry PATH] check [--json] [--no-network]"));
}

TEST_F(CheckCommandTest, CacheFolderWithoutWritePermissionAsOrdinaryUser) {
    MakeFirstRunStore();
    SkipUnlessDefaultPortsFree();
    const std::string cache = m_dir.File("cache");
    ASSERT_TRUE(fs::is_directory(cache));
    chmod(cache.c_str(), 0555);
    chmod(m_store.c_str(), 0644);
    AddService({8, 80, 1080, 120, 0, "Any allowed"});
    // Root writes anywhere; an ordinary user meets the folder's mode.
    const testing_support::OrdinaryUser user = testing_support::PrepareOrdinaryUser(m_out, {"norvo"});
    if (!user.skip.empty())
        GTEST_SKIP() << user.skip;
    const std::string prefix = user.prefix;
    m_bin = user.bin;
    if (!prefix.empty()) {
        Outcome probe = Norvo("--help", prefix);
        if (probe.status != 0)
            GTEST_SKIP() << "an ordinary user cannot run a copy of norvo here: " << probe.err;
    }
    Outcome run = Norvo("check --no-network", prefix);
    EXPECT_EQ(run.status, 1) << run.err;
    // A port below 1024 is refused to an ordinary user for want of rights, not for being in use.
    EXPECT_THAT(run.out, HasSubstr("warning: Resources Resources: TCP port 80 (record 5) needs rights this user lacks "
                                   "(ports below 1024 are privileged); run the gateway with the right to bind it, or "
                                   "choose a port from 1024 up\n"));
    EXPECT_THAT(run.out, HasSubstr("error: Cache CacheDir: \"" + cache +
                                   "/\" cannot be written by this user; give the gateway's user the right to write "
                                   "into it, or choose another folder on the Web Cache page\n"));
    chmod(cache.c_str(), 0755);
}

TEST_F(CheckCommandTest, ServiceStartPrintsTheCheckFirstAndRestartIsOwedAfterAChange) {
    const std::string kLogsKey = "HKLM\\Software\\Norvo\\Gateway\\3.0\\Logs";
    MakeFirstRunStore();
    ASSERT_EQ(Norvo("reg add " + Quote(kLogsKey) + " /v Recycle /t REG_DWORD /d 7 /f").status, 0);
    Outcome start = Norvo("service start");
    ASSERT_EQ(start.status, 0) << start.err;
    EXPECT_EQ(start.out, "1 running\n");
    EXPECT_THAT(start.err, HasSubstr("warning: Logs Recycle: the value 7 is none of"));

    // The gateway reads its settings only when it starts: a later change asks for a restart. Times
    // are compared in whole seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_EQ(Norvo("reg add " + Quote(kLogsKey) + " /v Recycle /t REG_DWORD /d 0 /f").status, 0);
    Outcome check = Norvo("check --no-network");
    EXPECT_THAT(check.out, HasSubstr("warning: Gateway running: the settings changed after the gateway started ("));
    EXPECT_THAT(check.out, HasSubstr("); it reads them only when it starts; restart it: norvo service restart\n"));
    // Its own ports are not probed while it runs.
    EXPECT_THAT(check.out, Not(HasSubstr("is in use")));
    EXPECT_EQ(Norvo("service stop").out, "0 stopped\n");
}

} // namespace
} // namespace check_test
