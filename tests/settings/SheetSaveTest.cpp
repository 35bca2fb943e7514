// Apply without a window: the pages written as one transaction, a failed save said once, and values
// that another program (here a second registry object on the same file, as a script would be)
// changed while the pages were open, compared value by value before anything is overwritten.

#include "settings/SheetSave.h"

#include "platform/History.h"

#include "resources/Strings.h"
#include "settings/SheetSettings.h"
#include "tests/admin/AdminTestSupport.h"
#include "tests/admin/RegistryDoubles.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::Hex;

const std::string kQuestionStart = "Another program changed settings on these pages while they were open: ";
const std::string kQuestionEnd =
    ".\n\nYes overwrites its changes with yours. No keeps its changes and saves the rest of yours.";

/// Runs `onQuestion` once, when the next question is asked, before it is answered.
struct QuestionPresenter : testing_support::RecordingPresenter {
    std::function<void()> onQuestion;
    platform::Answer ShowMessage(std::string_view title, std::string_view text, platform::Buttons buttons,
                                 platform::Icon icon) override {
        if (buttons == platform::Buttons::YesNo && onQuestion)
            std::exchange(onQuestion, nullptr)();
        return RecordingPresenter::ShowMessage(title, text, buttons, icon);
    }
};

class SheetSaveTest : public AdminTest {
protected:
    SheetSaveTest() {
        platform::SetRegistryPath(m_store); // the store the messages name
        SheetSettings defaults;
        EXPECT_EQ(service::InstallConfiguration(defaults.SetupPages()), 0);
        m_presenter.messages.clear();
        std::string error;
        m_other = platform::OpenSqliteRegistry(m_store, &error);
        if (!m_other)
            ADD_FAILURE() << error;
    }
    ~SheetSaveTest() override { platform::SetRegistryPath(""); }

    /// The configuration removed and installed again with every default.
    void Reinstall() {
        Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot);
        SheetSettings defaults;
        EXPECT_EQ(service::InstallConfiguration(defaults.SetupPages()), 0);
        m_presenter.messages.clear();
    }

    /// Another program writes (or, with no bytes, deletes) a value.
    void OtherWrites(const std::string& suffix, const std::string& name, platform::DWORD type,
                     std::optional<std::vector<std::uint8_t>> bytes) {
        platform::HKEY h = 0;
        ASSERT_EQ(m_other->OpenKey(platform::HKEY_LOCAL_MACHINE, Key(suffix), platform::KEY_ALL_ACCESS, &h),
                  platform::ERROR_SUCCESS);
        if (bytes)
            EXPECT_EQ(m_other->SetValue(h, name, type, bytes->data(), static_cast<platform::DWORD>(bytes->size())),
                      platform::ERROR_SUCCESS);
        else
            m_other->DeleteValue(h, name);
        m_other->CloseKey(h);
    }

    static std::string Question(const std::string& pages) { return kQuestionStart + pages + kQuestionEnd; }
    std::string NotSaved() const {
        return "The settings store " + m_store + " could not be written. The changes were not saved.";
    }
    /// A page's write failed on a store with transactions: nothing was written.
    std::string PageNotSaved(const std::string& page) const {
        return "The settings store " + m_store + " could not be written: writing the page " + page +
               " failed. The changes were not saved.";
    }
    /// The questions asked, in order.
    std::vector<std::string> Questions() const {
        std::vector<std::string> asked;
        for (const auto& m : m_presenter.messages) {
            if (m.buttons == platform::Buttons::YesNo)
                asked.push_back(m.text);
        }
        return asked;
    }

    const std::string m_store = m_dir.File("registry.db");
    std::unique_ptr<platform::Registry> m_other;
};

// The page's own change is written either way; the other program's change is overwritten only
// when the user says so. No keeps it and names the page as one to load again.
TEST_F(SheetSaveTest, AChangeByAnotherProgramIsOverwrittenOnlyWhenTheUserSaysSo) {
    struct Case {
        platform::Answer answer;
        std::uint32_t storedTimestamp;
        std::vector<std::size_t> kept;
    };
    for (const Case& c : {Case{platform::Answer::Yes, 0, {}}, Case{platform::Answer::No, 1, {0}}}) {
        PutDword("", "TimeStampCheck", 0);
        PutDword("", "VerboseLog", 0);
        m_presenter.messages.clear();
        GeneralSettings general;
        general.verboseLog = 1; // the user's change
        OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(1));

        m_presenter.answers = {c.answer};
        PageToSave pages[] = {{&general, "General Properties"}};
        SaveResult result = SavePagesTogether(pages);
        EXPECT_TRUE(result.saved);
        EXPECT_EQ(result.kept, c.kept);
        EXPECT_THAT(Questions(), ElementsAre(Question("General Properties")));
        EXPECT_EQ(m_presenter.messages.size(), 1u);
        EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(c.storedTimestamp));
        EXPECT_EQ(GetValue("", "VerboseLog"), Dword(1));
    }
}

// "\Resources" is written by two pages and by scripts: a change to one page's values names that
// page alone, and a value that no page owns (another group's resources) is nobody's conflict.
TEST_F(SheetSaveTest, TheSharedResourcesKeyIsComparedValueByValue) {
    ResourcesSettings resources;
    GroupsSettings groups;
    // What `WiseSetConfig WEBPORT=3128` stores: the proxy on 3128, nothing else.
    const std::vector<std::uint8_t> scripted =
        Concat({Hex("00 00 00 00 38 0C 00 00 50 00 00 00 2C 01 00 00 0C 00 00 00"), Sz("Any allowed")});
    OtherWrites("\\Resources", "Resources", platform::REG_BINARY, scripted);
    OtherWrites("\\Resources", "Default Group", platform::REG_BINARY, scripted);
    OtherWrites("\\Resources", "Staff", platform::REG_BINARY, scripted);

    m_presenter.answers = {platform::Answer::No};
    PageToSave pages[] = {{&groups, "Allowed Connections"}, {&resources, "Resources"}};
    SaveResult result = SavePagesTogether(pages);
    EXPECT_TRUE(result.saved);
    EXPECT_THAT(Questions(), ElementsAre(Question("Resources")));
    EXPECT_THAT(result.kept, ElementsAre(1u));
    EXPECT_EQ(GetValue("\\Resources", "Resources"), scripted);
    EXPECT_EQ(GetValue("\\Resources", "Default Group"), scripted);
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), Hex("00"));

    // Loaded again, the page holds the script's list and its bytes: the next save asks nothing.
    resources.Reload();
    ASSERT_EQ(resources.list.Records().size(), 1u);
    EXPECT_EQ(resources.list.Records()[0].fromPort, 3128);
    m_presenter.messages.clear();
    EXPECT_TRUE(SavePagesTogether(pages).saved);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(GetValue("\\Resources", "Resources"), scripted);
}

// What another program did that loses nothing is no question.
TEST_F(SheetSaveTest, ChangesThatLoseNothingAskNothing) {
    struct Case {
        const char* what;
        std::function<void()> before; // before the page loads
        std::function<void(StatisticsSettings&)> meanwhile;
    };
    auto deleteView = [this] { DeleteValue("\\Statistics", "StatsStatView"); };
    auto nothing = [] {};
    const Case cases[] = {
        {"missing at load and still missing", deleteView, [](StatisticsSettings&) {}},
        {"missing at load, then written with the bytes the page writes", deleteView,
         [this](StatisticsSettings&) { OtherWrites("\\Statistics", "StatsStatView", platform::REG_DWORD, Dword(0)); }},
        {"changed and changed back", nothing,
         [this](StatisticsSettings&) {
             OtherWrites("\\Statistics", "RefreshInterval", platform::REG_DWORD, Dword(9));
             OtherWrites("\\Statistics", "RefreshInterval", platform::REG_DWORD, Dword(5));
         }},
        {"the same change as the user's", nothing,
         [this](StatisticsSettings& s) {
             s.refreshInterval = 9;
             OtherWrites("\\Statistics", "RefreshInterval", platform::REG_DWORD, Dword(9));
         }},
        {"a value of the key that the page does not own", nothing,
         [this](StatisticsSettings&) { OtherWrites("\\Statistics", "Unrelated", platform::REG_SZ, Sz("x")); }},
    };
    for (const Case& c : cases) {
        c.before();
        StatisticsSettings statistics;
        m_presenter.messages.clear(); // a value missing at load is reported then
        c.meanwhile(statistics);
        PageToSave pages[] = {{&statistics, "Statistics"}};
        EXPECT_TRUE(SavePagesTogether(pages).saved) << c.what;
        EXPECT_THAT(m_presenter.Texts(), IsEmpty()) << c.what;
        EXPECT_EQ(GetValue("\\Statistics", "StatsStatView"), Dword(0)) << c.what;
    }
}

// After a save the page compares with what it wrote, not with what it first loaded: another
// program's change back to the loaded value is a change.
TEST_F(SheetSaveTest, TheBytesComparedAreTakenAgainAfterEverySave) {
    GeneralSettings general;
    general.timestampCheck = 1;
    PageToSave pages[] = {{&general, "General Properties"}};
    ASSERT_TRUE(SavePagesTogether(pages).saved);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());

    OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(0));
    m_presenter.answers = {platform::Answer::Yes};
    ASSERT_TRUE(SavePagesTogether(pages).saved);
    EXPECT_THAT(Questions(), ElementsAre(Question("General Properties")));
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(1));
}

// One question for the whole sheet, naming each page concerned once, in the sheet's order.
TEST_F(SheetSaveTest, OneQuestionNamesEveryPageConcerned) {
    GeneralSettings general;
    DialingSettings dialing;
    CacheSettings cache;
    OtherWrites("\\Cache", "DaysCached", platform::REG_DWORD, Dword(3));
    OtherWrites("\\Cache", "MasterProxy", platform::REG_SZ, Sz("up.example"));
    OtherWrites("\\RAS", "RASUserName", platform::REG_SZ, Sz("ann"));

    m_presenter.answers = {platform::Answer::No};
    PageToSave pages[] = {{&general, "General Properties"}, {&dialing, "Internet Connection"}, {&cache, "Web Cache"}};
    SaveResult result = SavePagesTogether(pages);
    EXPECT_TRUE(result.saved);
    EXPECT_THAT(Questions(), ElementsAre(Question("Internet Connection, Web Cache")));
    EXPECT_THAT(result.kept, ElementsAre(1u, 2u));
    EXPECT_EQ(GetValue("\\Cache", "DaysCached"), Dword(3));
    EXPECT_EQ(GetValue("\\Cache", "MasterProxy"), Sz("up.example"));
    EXPECT_EQ(GetValue("\\RAS", "RASUserName"), Sz("ann"));
}

// The question is asked with the store free (the other program's write does not wait for the
// user), and a change made while it is open is asked about in turn before anything lands.
TEST_F(SheetSaveTest, AChangeMadeWhileTheQuestionIsOpenIsAskedAboutToo) {
    QuestionPresenter presenter;
    platform::ScopedPresenter scoped(presenter);

    GeneralSettings general;
    OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(1));
    presenter.onQuestion = [this] { OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(7)); };
    presenter.answers = {platform::Answer::No, platform::Answer::No};
    PageToSave pages[] = {{&general, "General Properties"}};
    SaveResult result = SavePagesTogether(pages);
    EXPECT_TRUE(result.saved);
    EXPECT_EQ(presenter.messages.size(), 2u);
    EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(7));
}

// One page that cannot be written (a value of it is refused) keeps every page from being written,
// and the store and the page are named once.
TEST_F(SheetSaveTest, APageThatCannotBeWrittenKeepsEveryPageFromBeingWritten) {
    GeneralSettings general;
    LoggingSettings logging;
    ResourcesSettings resources;
    std::string before = Snapshot();

    RefusingValueRegistry refusing(Registry(), "Dir");
    platform::SetCurrentRegistry(&refusing);
    general.timestampCheck = 1;
    resources.list = store::ResourceList();
    PageToSave pages[] = {{&general, "General Properties"}, {&logging, "Logging"}, {&resources, "Resources"}};
    EXPECT_FALSE(SavePagesTogether(pages).saved);
    platform::SetCurrentRegistry(&Registry());
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(PageNotSaved("Logging")));
    EXPECT_EQ(Snapshot(), before);
}

// A write the page's save used to drop (the "Default Group" copy of the services, a group's address
// value, the deletion of a logon group's stale value) fails the save like any other: nothing of
// the Apply lands, and the store is named.
TEST_F(SheetSaveTest, AFailedWriteOfAnyValueFailsTheApply) {
    const struct {
        const char* what;
        const char* refused;
        const char* page;
    } cases[] = {
        {"the services' copy under \"Default Group\"", "Default Group", "Resources"},
        {"a group's address value", "Staff", "Allowed Connections"},
        {"the deletion of a logon group's value", "NTs", "Allowed Connections"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY,
            Concat({Hex("05"), Bytes("Staff"), Hex("03"), Bytes("NTs"), Hex("00")}));
        Put(Key("\\Resources\\Security"), "Staff", platform::REG_BINARY, Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
        GeneralSettings general;
        GroupsSettings groups;
        ResourcesSettings resources;
        m_presenter.messages.clear();
        const std::string before = Snapshot();

        RefusingValueRegistry refusing(Registry(), c.refused);
        platform::SetCurrentRegistry(&refusing);
        general.timestampCheck = 1;
        groups.groups.Group(0).rangeCount = 0;
        resources.list = store::ResourceList();
        PageToSave pages[] = {{&general, "General Properties"}, {&groups, "Allowed Connections"},
                              {&resources, "Resources"}};
        EXPECT_FALSE(SavePagesTogether(pages).saved);
        platform::SetCurrentRegistry(&Registry());
        EXPECT_THAT(m_presenter.Texts(), ElementsAre(PageNotSaved(c.page)));
        EXPECT_EQ(Snapshot(), before);
    }
}

// The store's commit fails (a full disk, a lost lock): the Apply says the changes were not saved,
// fails, and every value is as it was.
TEST_F(SheetSaveTest, ACommitThatFailsSavesNothing) {
    // A full disk is named, since the user can free space and apply again.
    const struct {
        platform::LONG failure;
        std::string message;
    } cases[] = {
        {platform::ERROR_BADDB, NotSaved()},
        {platform::ERROR_DISK_FULL, "The settings store " + m_store +
                                        " could not be written: no space left on the device. The changes were "
                                        "not saved."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        m_presenter.messages.clear();
        GeneralSettings general;
        StatisticsSettings statistics;
        const std::string before = Snapshot();
        testing_support::FailingRegistry failing(Registry());
        failing.FailLanding(c.failure);
        platform::SetCurrentRegistry(&failing);
        general.timestampCheck = 1;
        statistics.refreshInterval = 9;
        PageToSave pages[] = {{&general, "General Properties"}, {&statistics, "Statistics"}};
        EXPECT_FALSE(SavePagesTogether(pages).saved);
        platform::SetCurrentRegistry(&Registry());
        EXPECT_THAT(m_presenter.Texts(), ElementsAre(c.message));
        EXPECT_EQ(Snapshot(), before);
    }
}

// A page's subkey that is missing (deleted by a script before the sheet opened, or while it was
// open) is made again by the Apply that saves the page, in the same transaction; while the sheet
// was open, deleting it was another program's change and is asked about first.
TEST_F(SheetSaveTest, APagesMissingSubkeyIsMadeByItsApply) {
    struct Case {
        const char* title;
        const char* deleted; // the subkey deleted
        PageSettings& (*page)(SheetSettings&);
        const char* suffix; // a value the save writes there
        const char* name;
        bool heldValues; // the page loaded values from the deleted key
    };
    const Case cases[] = {
        {"Statistics", "\\Statistics", [](SheetSettings& s) -> PageSettings& { return s.statistics; }, "\\Statistics",
         "RefreshInterval", true},
        {"Internet Connection", "\\RAS", [](SheetSettings& s) -> PageSettings& { return s.internetConnection; },
         "\\RAS", "RASTimeout", true},
        {"Allowed Connections", "\\Resources\\Security",
         [](SheetSettings& s) -> PageSettings& { return s.allowedConnections; }, "\\Resources", "TyrGroups", false},
        {"Logging", "\\Logs", [](SheetSettings& s) -> PageSettings& { return s.logging; }, "\\Logs", "MaxSize",
         true},
        {"Web Cache", "\\Cache", [](SheetSettings& s) -> PageSettings& { return s.webCache; }, "\\Cache",
         "DaysCached", true},
        {"Resources", "\\Resources", [](SheetSettings& s) -> PageSettings& { return s.resources; }, "\\Resources",
         "Resources", true},
    };
    for (const Case& c : cases) {
        for (bool whileOpen : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (whileOpen ? ", deleted while open" : ", deleted before"));
            Reinstall();
            auto deleteKey = [&] {
                ASSERT_EQ(Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, Key(c.deleted)), platform::ERROR_SUCCESS);
            };
            if (!whileOpen)
                deleteKey();
            SheetSettings settings;
            if (whileOpen)
                deleteKey();
            m_presenter.messages.clear();
            m_presenter.answers = {platform::Answer::Yes};
            PageToSave pages[] = {{&c.page(settings), c.title}};
            EXPECT_TRUE(SavePagesTogether(pages).saved);
            if (whileOpen && c.heldValues)
                EXPECT_THAT(m_presenter.Texts(), ElementsAre(Question(c.title)));
            else
                EXPECT_THAT(m_presenter.Texts(), IsEmpty());
            EXPECT_TRUE(KeyExists(Key(c.deleted)));
            EXPECT_TRUE(GetValue(c.suffix, c.name));
        }
    }
}

// Without the configuration's root key nothing is made (a root made here would pass for an
// installation at the next opening, which then skipped its setup): the Apply says that the
// configuration is not installed and how to install it.
TEST_F(SheetSaveTest, WithoutTheRootKeyNothingIsMadeAndTheMessageSaysHowToInstall) {
    GeneralSettings general;
    StatisticsSettings statistics;
    ASSERT_EQ(Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot), platform::ERROR_SUCCESS);
    general.timestampCheck = 1;
    PageToSave pages[] = {{&general, "General Properties"}, {&statistics, "Statistics"}};
    EXPECT_FALSE(SavePagesTogether(pages).saved);
    EXPECT_THAT(m_presenter.Texts(),
                ElementsAre("The gateway's configuration is not installed in the settings store " + m_store +
                            ": its key HKEY_LOCAL_MACHINE\\Software\\Norvo\\Gateway\\3.0 is missing. Close this "
                            "window and open it again to install it with its default settings. The changes were not "
                            "saved."));
    EXPECT_FALSE(KeyExists(kRoot));
    EXPECT_FALSE(KeyExists("Software\\Norvo\\Gateway\\3.0\\Statistics"));
}

// The Allowed Connections page remembers the very bytes it loaded its groups from: a script's
// change between the page's reads is another program's change, asked about at Apply.
TEST_F(SheetSaveTest, TheGroupsAreComparedWithTheBytesTheyWereLoadedFrom) {
    const std::vector<std::uint8_t> abc = Concat({Hex("03"), Bytes("abc"), Hex("00")});
    const std::vector<std::uint8_t> abcXyz = Concat({Hex("03"), Bytes("abc"), Hex("03"), Bytes("xyz"), Hex("00")});
    const std::vector<std::uint8_t> tens = Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A");
    const std::vector<std::uint8_t> elevens = Hex("01 00 00 00 FF FF FF 0B 00 00 00 0B");
    const struct {
        const char* read; // the value after whose read the script writes
        const char* suffix;
        const char* name;
        std::vector<std::uint8_t> written;
    } cases[] = {
        {"TyrGroups", "\\Resources", "TyrGroups", abcXyz},
        {"abc", "\\Resources\\Security", "abc", elevens},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.read);
        Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY, abc);
        Put(Key("\\Resources\\Security"), "abc", platform::REG_BINARY, tens);
        InterruptedReadRegistry interrupted(Registry(), c.read, [&] {
            OtherWrites(c.suffix, c.name, platform::REG_BINARY, c.written);
        });
        platform::SetCurrentRegistry(&interrupted);
        GroupsSettings groups;
        platform::SetCurrentRegistry(&Registry());
        ASSERT_EQ(GetValue(c.suffix, c.name), c.written) << "the script wrote";

        m_presenter.messages.clear();
        m_presenter.answers = {platform::Answer::No};
        PageToSave pages[] = {{&groups, "Allowed Connections"}};
        EXPECT_TRUE(SavePagesTogether(pages).saved);
        EXPECT_THAT(Questions(), ElementsAre(Question("Allowed Connections")));
        EXPECT_EQ(GetValue(c.suffix, c.name), c.written);
    }
}

// "No" keeps the other program's change on every page, whether it changed a value or deleted it,
// while the page's own change is written.
TEST_F(SheetSaveTest, NoKeepsAnotherProgramsChangeOnEveryPage) {
    struct Case {
        const char* title;
        PageSettings& (*page)(SheetSettings&);
        const char* suffix; // the value the other program changes
        const char* name;
        platform::DWORD type;
        std::vector<std::uint8_t> theirs;
        void (*edit)(SheetSettings&); // the user's change, to another value of the page
        const char* editedSuffix;
        const char* editedName;
        std::vector<std::uint8_t> edited;
    };
    const std::vector<std::uint8_t> scriptedServices =
        Concat({Hex("00 00 00 00 38 0C 00 00 50 00 00 00 2C 01 00 00 0C 00 00 00"), Sz("Any allowed")});
    const Case cases[] = {
        {"General Properties", [](SheetSettings& s) -> PageSettings& { return s.general; }, "", "TimeStampCheck",
         platform::REG_DWORD, Dword(1), [](SheetSettings& s) { s.general.verboseLog = 1; }, "", "VerboseLog",
         Dword(1)},
        {"Statistics", [](SheetSettings& s) -> PageSettings& { return s.statistics; }, "\\Statistics",
         "RefreshInterval", platform::REG_DWORD, Dword(9), [](SheetSettings& s) { s.statistics.autoRefresh = 1; },
         "\\Statistics", "AutoRefresh", Dword(1)},
        {"Internet Connection", [](SheetSettings& s) -> PageSettings& { return s.internetConnection; }, "\\RAS",
         "RASUserName", platform::REG_SZ, Sz("ann"),
         [](SheetSettings& s) { s.internetConnection.keepConnectionOpen = 1; }, "\\RAS", "RASKeepAlive", Dword(1)},
        {"Allowed Connections", [](SheetSettings& s) -> PageSettings& { return s.allowedConnections; },
         "\\Resources", "TyrGroups", platform::REG_BINARY, Concat({Hex("03"), Bytes("abc"), Hex("00")}),
         [](SheetSettings& s) {
             store::GroupList& g = s.allowedConnections.groups;
             g.SetCount(1);
             g.Group(0).SetName("Default Group");
             g.Group(0).logonFlag = 0;
             g.Group(0).rangeCount = 1;
             g.Group(0).rangeFrom[0] = 0x0A000000;
             g.Group(0).rangeTo[0] = 0x0AFFFFFF;
         },
         "\\Resources\\Security", "Default Group", Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A")},
        {"Logging", [](SheetSettings& s) -> PageSettings& { return s.logging; }, "\\Logs", "MaxSize",
         platform::REG_DWORD, Dword(77), [](SheetSettings& s) { s.logging.enable = 1; }, "\\Logs", "Enable",
         Dword(1)},
        {"Web Cache", [](SheetSettings& s) -> PageSettings& { return s.webCache; }, "\\Cache", "DaysCached",
         platform::REG_DWORD, Dword(3), [](SheetSettings& s) { s.webCache.masterProxy = "up.example"; }, "\\Cache",
         "MasterProxy", Sz("up.example")},
        {"Resources", [](SheetSettings& s) -> PageSettings& { return s.resources; }, "\\Resources", "Resources",
         platform::REG_BINARY, scriptedServices, [](SheetSettings& s) { s.resources.list = store::ResourceList(); },
         "\\Resources", "Default Group", {}},
    };
    for (const Case& c : cases) {
        for (bool deleted : {false, true}) {
            SCOPED_TRACE(std::string(c.title) + (deleted ? ": deleted" : ": changed"));
            Reinstall();
            SheetSettings settings;
            m_presenter.messages.clear();
            c.edit(settings);
            std::optional<std::vector<std::uint8_t>> theirs;
            if (!deleted)
                theirs = c.theirs;
            OtherWrites(c.suffix, c.name, c.type, theirs);

            m_presenter.answers = {platform::Answer::No};
            PageToSave pages[] = {{&c.page(settings), c.title}};
            SaveResult result = SavePagesTogether(pages);
            EXPECT_TRUE(result.saved);
            EXPECT_THAT(result.kept, ElementsAre(0u));
            EXPECT_THAT(Questions(), ElementsAre(Question(c.title)));
            EXPECT_EQ(GetValue(c.suffix, c.name), theirs);
            EXPECT_EQ(GetValue(c.editedSuffix, c.editedName), c.edited);
        }
    }
}

// A store opened read-only: said once when the sheet opens, and every save fails without a question.
TEST_F(SheetSaveTest, AReadOnlyStoreIsSaidAtOpeningAndOnEverySave) {
    EXPECT_TRUE(WarnWhenStoreReadOnly());
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());

    std::string error;
    auto readOnly = platform::OpenSqliteRegistry(m_store, &error, platform::StoreMode::ReadOnly);
    ASSERT_TRUE(readOnly) << error;
    platform::SetCurrentRegistry(readOnly.get());
    GeneralSettings general;
    OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(1)); // would be a question
    general.verboseLog = 1;
    EXPECT_FALSE(WarnWhenStoreReadOnly());
    PageToSave pages[] = {{&general, "General Properties"}};
    EXPECT_FALSE(SavePagesTogether(pages).saved);
    platform::SetCurrentRegistry(m_registry.get());

    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The settings store " + m_store +
                                                     " cannot be written. Changes made here will not be saved.",
                                                 NotSaved()));
    EXPECT_EQ(m_presenter.messages[1].title, "Norvo Gateway Server");
    EXPECT_EQ(GetValue("", "VerboseLog"), Dword(0));
}

// One Apply is one version naming the pages whose bytes it changed; an Apply that changes nothing
// and a failed one make none; a script's change while the pages are open is a version of its own.
TEST_F(SheetSaveTest, EachApplyThatChangesBytesIsOneVersionNamingItsPages) {
    auto versions = [this] {
        std::string error;
        auto history = platform::OpenStoreHistory(m_store, &error);
        std::vector<platform::HistoryVersion> list;
        EXPECT_TRUE(history && history->Versions(0, "", &list)) << error;
        return list;
    };
    std::size_t installed = versions().size();
    ASSERT_EQ(installed, 1u);
    EXPECT_EQ(versions()[0].writer, "first-run setup");

    GeneralSettings general;
    StatisticsSettings statistics;
    DialingSettings dialing;
    ResourcesSettings resources;
    LoggingSettings logging; // unchanged: not named
    general.timestampCheck = 1;
    statistics.refreshInterval = 9;
    PageToSave pages[] = {{&general, "General Properties"}, {&dialing, "Internet Connection"},
                          {&statistics, "Statistics"}, {&resources, "Resources"}, {&logging, "Logging"}};
    // A script while the pages are open; Apply writes the pages' values back over its own (its
    // services and its dial-up values).
    testing_support::RunResult script = testing_support::RunShell(
        testing_support::ShellQuote(testing_support::BinDir() + "/norvo") + " --registry " +
            testing_support::ShellQuote(m_store) + " call WiseSetConfig WEBPORT=3128",
        m_dir);
    ASSERT_EQ(script.status, 0) << script.err;
    ASSERT_EQ(versions().size(), installed + 1);
    EXPECT_EQ(versions()[0].writer, "script: WiseSetConfig (norvo call)");
    m_presenter.answers = {platform::Answer::Yes};
    ASSERT_TRUE(SavePagesTogether(pages).saved);
    auto after = versions();
    ASSERT_EQ(after.size(), installed + 2);
    EXPECT_EQ(after[0].writer, "sheet: General Properties, Internet Connection, Statistics, Resources");

    ASSERT_TRUE(SavePagesTogether(pages).saved); // the same bytes again
    EXPECT_EQ(versions().size(), after.size());
    RefusingValueRegistry refusing(Registry(), "Dir");
    platform::SetCurrentRegistry(&refusing);
    general.timestampCheck = 0;
    PageToSave refused[] = {{&general, "General Properties"}, {&logging, "Logging"}};
    EXPECT_FALSE(SavePagesTogether(refused).saved);
    platform::SetCurrentRegistry(&Registry());
    EXPECT_EQ(versions().size(), after.size());
}

/// The store as the Windows registry serves it: no transaction and no hold, every change lands when
/// it is made. Writes of a value named `refused` fail.
class WithoutTransactions : public RefusingValueRegistry {
public:
    explicit WithoutTransactions(platform::Registry& inner, std::string refused = "")
        : RefusingValueRegistry(inner, std::move(refused)) {}

protected:
    platform::LONG Begin() override { return platform::ERROR_SUCCESS; }
    platform::LONG Commit() override { return platform::ERROR_SUCCESS; }
    void Rollback() override {}
    platform::LONG Hold() override { return platform::ERROR_SUCCESS; }
    platform::LONG Release() override { return platform::ERROR_SUCCESS; }
};

// Without transactions nothing is written before the question: while it is open the store holds
// the other program's value and none of the user's, and No keeps the other program's value.
TEST_F(SheetSaveTest, WithoutTransactionsNothingIsWrittenBeforeTheQuestion) {
    QuestionPresenter presenter;
    platform::ScopedPresenter scoped(presenter);
    WithoutTransactions windows(Registry());
    for (platform::Answer answer : {platform::Answer::No, platform::Answer::Yes}) {
        SCOPED_TRACE(answer == platform::Answer::No ? "No" : "Yes");
        Reinstall();
        presenter.messages.clear();
        GeneralSettings general;
        StatisticsSettings statistics;
        general.verboseLog = 1;
        statistics.refreshInterval = 9;
        OtherWrites("", "TimeStampCheck", platform::REG_DWORD, Dword(1));
        presenter.onQuestion = [this] {
            EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(1));
            EXPECT_EQ(GetValue("", "VerboseLog"), Dword(0));
            EXPECT_EQ(GetValue("\\Statistics", "RefreshInterval"), Dword(5));
        };
        presenter.answers = {answer};
        platform::SetCurrentRegistry(&windows);
        PageToSave pages[] = {{&general, "General Properties"}, {&statistics, "Statistics"}};
        SaveResult result = SavePagesTogether(pages);
        platform::SetCurrentRegistry(&Registry());
        EXPECT_TRUE(result.saved);
        EXPECT_EQ(presenter.messages.size(), 1u);
        EXPECT_EQ(result.kept,
                  answer == platform::Answer::No ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
        EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(answer == platform::Answer::No ? 1 : 0));
        EXPECT_EQ(GetValue("", "VerboseLog"), Dword(1));
        EXPECT_EQ(GetValue("\\Statistics", "RefreshInterval"), Dword(9));
    }
}

// Without transactions the pages are written in order: the page whose write fails stops the ones
// after it and is named, and the pages before it stay written. The same Apply with a transaction
// writes nothing.
TEST_F(SheetSaveTest, APageThatFailsStopsThePagesAfterItAndIsNamed) {
    for (bool transactions : {false, true}) {
        SCOPED_TRACE(transactions ? "with transactions" : "without transactions");
        Reinstall();
        GeneralSettings general;
        LoggingSettings logging;
        StatisticsSettings statistics;
        general.timestampCheck = 1;
        logging.enable = 1;
        statistics.refreshInterval = 9;
        RefusingValueRegistry refusing(Registry(), "Dir");
        WithoutTransactions windows(Registry(), "Dir");
        platform::SetCurrentRegistry(transactions ? static_cast<platform::Registry*>(&refusing) : &windows);
        PageToSave pages[] = {{&general, "General Properties"}, {&logging, "Logging"}, {&statistics, "Statistics"}};
        const auto loggingBefore = GetValue("\\Logs", "Enable");
        EXPECT_FALSE(SavePagesTogether(pages).saved);
        // The plan that stood for the store while the pages were worked out is gone again.
        EXPECT_EQ(platform::SetCurrentRegistry(&Registry()),
                  transactions ? static_cast<platform::Registry*>(&refusing) : &windows);
        // The failing page wrote "Enable" before "Dir" failed: it is put back, not left half saved.
        EXPECT_EQ(GetValue("\\Logs", "Enable"), loggingBefore);
        if (transactions) {
            EXPECT_THAT(m_presenter.Texts(), ElementsAre(PageNotSaved("Logging")));
        } else {
            EXPECT_THAT(m_presenter.Texts(),
                        ElementsAre("The settings store " + m_store +
                                    " could not be written: writing the page Logging failed. The pages before it "
                                    "were saved; its changes and those of the pages after it were not."));
        }
        EXPECT_EQ(GetValue("", "TimeStampCheck"), Dword(transactions ? 0 : 1));
        EXPECT_EQ(GetValue("\\Statistics", "RefreshInterval"), Dword(5));
    }
}

} // namespace
} // namespace admin_test
