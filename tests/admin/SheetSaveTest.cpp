// Apply without a window: the pages written as one transaction, a failed save said once, and values
// that another program (here a second registry object on the same file, as a script would be)
// changed while the pages were open, compared value by value before anything is overwritten.

#include "admin/settings/SheetSave.h"

#include "admin/settings/SheetSettings.h"
#include "resources/Strings.h"
#include "tests/admin/AdminTestSupport.h"

#include <functional>
#include <gtest/gtest.h>
#include <utility>

namespace admin_test {
namespace {

using namespace admin;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Concat;
using testing_support::Hex;

const std::string kQuestionStart = "Another program changed settings on these pages while they were open: ";
const std::string kQuestionEnd =
    ".\n\nYes overwrites its changes with yours. No keeps its changes and saves the rest of yours.";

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
    struct WritingPresenter : testing_support::RecordingPresenter {
        std::function<void()> onQuestion;
        platform::Answer ShowMessage(std::string_view title, std::string_view text, platform::Buttons buttons,
                                     platform::Icon icon) override {
            if (buttons == platform::Buttons::YesNo && onQuestion)
                std::exchange(onQuestion, nullptr)();
            return RecordingPresenter::ShowMessage(title, text, buttons, icon);
        }
    } presenter;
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

// One page that cannot be written (its key is gone) keeps every page from being written, and the
// store is named once.
TEST_F(SheetSaveTest, APageThatCannotBeWrittenKeepsEveryPageFromBeingWritten) {
    GeneralSettings general;
    LoggingSettings logging;
    ResourcesSettings resources;
    ASSERT_EQ(Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, Key("\\Logs")), platform::ERROR_SUCCESS);
    std::string before = Snapshot();

    general.timestampCheck = 1;
    resources.list = store::ResourceList();
    PageToSave pages[] = {{&general, "General Properties"}, {&logging, "Logging"}, {&resources, "Resources"}};
    EXPECT_FALSE(SavePagesTogether(pages).saved);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(NotSaved()));
    EXPECT_EQ(Snapshot(), before);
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

} // namespace
} // namespace admin_test
