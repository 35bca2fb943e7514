// First-run setup: the key tree, every page's save in its order, and the NT registrations
// against doubles that report Windows NT.

#include "service/FirstTimeSetup.h"

#include "platform/Presenter.h"
#include "platform/ServiceManager.h"
#include "platform/SystemInfo.h"
#include "resources/Strings.h"
#include "settings/SheetSettings.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/RegistryDoubles.h"

#include <gtest/gtest.h>
#include <set>

namespace admin_test {
namespace {

using namespace service;
using ::testing::ElementsAre;

// Checks first-run setup by what it leaves behind: keys and values in the registry, the order in
// which the pages are called, and the arguments handed to a service manager. The page doubles
// append to one shared log, so their order across pages shows as well as their number. The base
// fixture leaves the platform as it is, and the NT fixture derived from it installs a system info
// and a service manager for the length of a test. Tests that make another registry current must
// put the fixture's own back before that other one is destroyed.
class RecordingPage : public SettingsPage {
public:
    RecordingPage(std::vector<std::string>& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    bool SaveSettings() override {
        // The name is logged before the result is returned, so a page that fails still counts as
        // called.
        m_log.push_back(m_name);
        return succeeds;
    }
    void MakeFolders() override { m_log.push_back("folders of " + m_name); }
    bool succeeds = true;

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

/// A service control manager that records the services created.
class CreatingServiceManager : public platform::ServiceManager {
public:
    platform::SC_HANDLE OpenSCManager(platform::DWORD access) override {
        managerAccess = access;
        return Open();
    }
    platform::SC_HANDLE OpenService(platform::SC_HANDLE, std::string_view, platform::DWORD) override { return 0; }
    platform::SC_HANDLE CreateService(platform::SC_HANDLE manager, const platform::ServiceDefinition& d) override {
        // Creation needs a manager handle that is still open; closing it too early fails the test
        // here.
        EXPECT_TRUE(open.contains(manager));
        // The definition is kept before the outcome is decided, so a refused creation is recorded
        // too.
        created.push_back(d);
        // A refusal adds nothing to the open handles, so the caller has only the manager handle
        // left to close.
        return createSucceeds ? Open() : 0;
    }
    bool QueryServiceStatus(platform::SC_HANDLE, platform::ServiceStatus*) override { return false; }
    bool StartService(platform::SC_HANDLE, const std::vector<std::string>&) override { return false; }
    bool ControlService(platform::SC_HANDLE, platform::DWORD, platform::ServiceStatus*) override { return false; }
    // Erasing gives 1 for an open handle and 0 for an unknown or already closed one, so a second
    // close reports failure.
    bool CloseServiceHandle(platform::SC_HANDLE handle) override { return open.erase(handle) == 1; }

    bool createSucceeds = true;
    platform::DWORD managerAccess = 0;
    std::vector<platform::ServiceDefinition> created;
    // Manager and service handles share this set; it is empty again once each one handed out has
    // been closed.
    std::set<platform::SC_HANDLE> open;

private:
    platform::SC_HANDLE Open() {
        // The counter is raised first, so the handles are 0x2001, 0x2002 and so on, distinct from
        // the 0 that stands for failure.
        open.insert(++m_last);
        return m_last;
    }
    platform::SC_HANDLE m_last = 0x2000;
};

class FirstTimeSetupTest : public AdminTest {
protected:
    // General comes first here, but the expected log begins with Resources: the order of the saves
    // is decided by the setup, not by this list.
    SetupPages Pages() { return {general, statistics, dialing, groups, logging, cache, resources}; }
    // Gives nullopt for a missing key as well as for a missing value, so comparing with a type
    // also proves that the value exists.
    std::optional<platform::DWORD> TypeOf(const std::string& key, const std::string& name) {
        platform::HKEY h = 0;
        if (Registry().OpenKey(platform::HKEY_LOCAL_MACHINE, key, platform::KEY_READ, &h) != platform::ERROR_SUCCESS)
            return std::nullopt;
        platform::DWORD type = 0, size = 0;
        // With no data buffer the query yields only the type and size; the key is closed before
        // the outcome is looked at.
        bool found = Registry().QueryValue(h, name, &type, nullptr, &size) == platform::ERROR_SUCCESS;
        Registry().CloseKey(h);
        return found ? std::optional(type) : std::nullopt;
    }

    // Declared before the pages because each of them keeps a reference to it, and members are
    // built in the order of their declaration.
    std::vector<std::string> saves;
    RecordingPage general{saves, "General"}, statistics{saves, "Statistics"}, dialing{saves, "Internet Connection"},
        groups{saves, "Allowed Connections"}, logging{saves, "Logging"}, cache{saves, "Web Cache"},
        resources{saves, "Resources"};
    const std::string kEventKey = "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\Zelta";
    const std::string kAddOnKey = "SOFTWARE\\Microsoft\\INetMgr\\Parameters\\AddOnServices";
};

TEST_F(FirstTimeSetupTest, OnThisPlatformCreatesTheTreeSavesEveryPageAndStops) {
    CreatingServiceManager scm;
    platform::ScopedServiceManager installed(scm);
    Put(kAddOnKey, "Other", platform::REG_SZ, Sz("x")); // the console is installed, but not on NT
    EXPECT_EQ(InstallConfiguration(Pages()), 0);
    for (const char* suffix :
         {"", "\\Statistics", "\\Resources", "\\Resources\\Security", "\\Logs", "\\Cache", "\\RAS"})
        EXPECT_TRUE(KeyExists(Key(suffix))) << suffix;
    EXPECT_FALSE(KeyExists(Key("\\Admin")));
    EXPECT_FALSE(KeyExists(Key("\\POP3")));
    // Once every default is stored, each page makes the folders they name, in the same order.
    EXPECT_THAT(saves, ElementsAre("Resources", "Logging", "Web Cache", "Internet Connection", "General", "Statistics",
                                   "Allowed Connections", "folders of Resources", "folders of Logging",
                                   "folders of Web Cache", "folders of Internet Connection", "folders of General",
                                   "folders of Statistics", "folders of Allowed Connections"));
    EXPECT_TRUE(scm.created.empty());
    EXPECT_FALSE(KeyExists(kEventKey));
    // The console key was put there beforehand, so the absent value shows that the platform, not a
    // missing console, kept the add-on out.
    EXPECT_EQ(Get(kAddOnKey, "Norvo Gateway"), std::nullopt);
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(FirstTimeSetupTest, EveryPageSavesEvenAfterOneFails) {
    // Logging is second in the order of saves, so five more pages must still be called after it
    // fails.
    logging.succeeds = false;
    EXPECT_EQ(InstallConfiguration(Pages()), resources::kIdSaveDefaultsFailed);
    EXPECT_EQ(saves.size(), 7u) << "and no folders are made for defaults that were not stored";
    // The topmost key is looked for, so even a parent left over without any values would fail the
    // test.
    EXPECT_FALSE(KeyExists("Software")) << "no key is left to pass for an installation";
}

// The key tree and every page's defaults are one transaction: a write that fails (any of them,
// also one a page's save used to drop) or a commit that fails leaves no key at all, so the next
// opening installs again instead of taking a half-made tree for an installation.
TEST_F(FirstTimeSetupTest, AFailureLeavesNoKeyBehind) {
    const struct {
        const char* what;
        const char* refused; // a value whose writes fail; none: the commit fails
    } cases[] = {
        {"the services' copy under \"Default Group\"", "Default Group"},
        {"the General page's timestamp checking", "TimeStampCheck"},
        {"the Statistics page's view", "StatsStatView"},
        {"the commit", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RefusingValueRegistry failing(Registry(), c.refused ? c.refused : "");
        if (!c.refused)
            failing.FailLanding(platform::ERROR_BADDB);
        // The real pages take the place of the recording ones, because the refused values are
        // written by their own saves.
        admin::SheetSettings settings;
        platform::SetCurrentRegistry(&failing);
        EXPECT_EQ(InstallConfiguration(settings.SetupPages()), resources::kIdSaveDefaultsFailed);
        // The fixture's registry comes back before the check, and before the failing wrapper ends
        // with this round of the loop.
        platform::SetCurrentRegistry(&Registry());
        EXPECT_FALSE(KeyExists("Software"));

        // A fresh set of pages keeps anything the failed attempt left in the first one out of the
        // second attempt.
        admin::SheetSettings again;
        EXPECT_EQ(InstallConfiguration(again.SetupPages()), 0) << "the next opening installs";
        EXPECT_TRUE(Get(Key("\\Resources"), "Default Group"));
        // The successful second attempt left an installation; it must go, or the next case would
        // not start from an empty store.
        ASSERT_EQ(Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, "Software"), platform::ERROR_SUCCESS);
        m_presenter.messages.clear();
    }
}

TEST_F(FirstTimeSetupTest, AStoreThatCannotBeWrittenGivesMessage116) {
    std::string error;
    // Opens the file of the fixture's store a second time, now without the right to write.
    auto readOnly = platform::OpenSqliteRegistry(m_dir.File("registry.db"), &error, platform::StoreMode::ReadOnly);
    ASSERT_TRUE(readOnly) << error;
    platform::SetCurrentRegistry(readOnly.get());
    EXPECT_EQ(InstallConfiguration(Pages()), resources::kIdCreateKeysFailed);
    // The keys are created before any page is asked to save, so a refusal there leaves the log
    // empty.
    EXPECT_TRUE(saves.empty());
    platform::SetCurrentRegistry(&Registry());
}

// Each double is declared before the scoped object that installs it. Members are destroyed in
// reverse order, so a double is taken out of use before it ends.
class FirstTimeSetupNtTest : public FirstTimeSetupTest {
protected:
    service_test::FakeSystemInfo m_nt{platform::VER_PLATFORM_WIN32_NT};
    platform::ScopedSystemInfo m_scopedNt{m_nt};
    CreatingServiceManager m_scm;
    platform::ScopedServiceManager m_scopedScm{m_scm};
};

TEST_F(FirstTimeSetupNtTest, RegistersServiceEventSourceAndConsoleAddOn) {
    Put(kAddOnKey, "Other", platform::REG_SZ, Sz("x"));
    EXPECT_EQ(InstallConfiguration(Pages()), 0);

    EXPECT_EQ(m_scm.managerAccess, 0xF003Fu);
    // Stops the test when nothing was created, since the next line takes the first element.
    ASSERT_EQ(m_scm.created.size(), 1u);
    const platform::ServiceDefinition& d = m_scm.created[0];
    EXPECT_EQ(d.serviceName, "Norvo Gateway Server");
    EXPECT_EQ(d.displayName, "Norvo Gateway Server");
    EXPECT_EQ(d.desiredAccess, 0xF01FFu);
    EXPECT_EQ(d.serviceType, 0x110u);
    EXPECT_EQ(d.startType, 3u);
    EXPECT_EQ(d.errorControl, 1u);
    EXPECT_EQ(d.binaryPathName, "Zelta.exe");
    EXPECT_TRUE(m_scm.open.empty()) << "every handle closed";

    EXPECT_EQ(Get(kEventKey, "EventMessageFile"), Sz("%SystemRoot%\\System32\\Zelta.exe"));
    // The path contains %SystemRoot%, and this type tells readers that such references are to be
    // expanded; plain REG_SZ would not.
    EXPECT_EQ(TypeOf(kEventKey, "EventMessageFile"), platform::REG_EXPAND_SZ);
    // The DWORD 7 is stored with its lowest byte first, hence 07 followed by three zero bytes.
    EXPECT_EQ(Get(kEventKey, "TypesSupported"), testing_support::Hex("07 00 00 00"));
    EXPECT_EQ(TypeOf(kEventKey, "TypesSupported"), platform::REG_DWORD);
    EXPECT_EQ(Get(kAddOnKey, "Norvo Gateway"), Sz("Zelta.cpl"));
    EXPECT_EQ(TypeOf(kAddOnKey, "Norvo Gateway"), platform::REG_SZ);
}

TEST_F(FirstTimeSetupNtTest, WithoutTheConsoleNoAddOnKeyIsMade) {
    EXPECT_EQ(InstallConfiguration(Pages()), 0);
    // The value is added only to a key that is already there, as in the test before, where Put
    // made it.
    EXPECT_FALSE(KeyExists(kAddOnKey));
}

TEST_F(FirstTimeSetupNtTest, AServiceThatExistsAlreadyGivesMessage118AfterTheDefaults) {
    m_scm.createSucceeds = false;
    EXPECT_EQ(InstallConfiguration(Pages()), resources::kIdCreateServiceFailed);
    EXPECT_TRUE(KeyExists(kRoot));
    // Seven saves and seven folder entries: the pages are finished before the service is created.
    EXPECT_EQ(saves.size(), 14u) << "the defaults and their folders";
    // The event source is not registered once the service could not be created, while the keys
    // stored earlier stay.
    EXPECT_FALSE(KeyExists(kEventKey));
}

using FirstTimeSetupDeathTest = FirstTimeSetupTest;

TEST_F(FirstTimeSetupDeathTest, AFailureShowsItsMessageAndEndsTheProcessWithCode1) {
    // In this style the child process runs the test again from its start, so the failing page set
    // below is set up there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    logging.succeeds = false;
    EXPECT_EXIT(
        {
            platform::ConsolePresenter console;
            platform::ScopedPresenter shown(console);
            RunFirstTimeSetup(Pages());
        },
        ::testing::ExitedWithCode(1), "Norvo Gateway Server: Error setting original Registry keys. Exiting.");
}

TEST_F(FirstTimeSetupDeathTest, ACompleteSetupReturns) {
    // Getting to the next line is part of the check, since a failed setup would end the process
    // here.
    RunFirstTimeSetup(Pages());
    EXPECT_TRUE(KeyExists(kRoot));
}

} // namespace
} // namespace admin_test
