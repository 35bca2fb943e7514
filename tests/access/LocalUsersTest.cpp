/*
 * Checks how a mail user is added to the stored POP3Config value and how the LOCALUSERLIST script
 * variable is filled. A test seeds the store or a TestBlock of variables, calls WiseAddLocalUser
 * or WiseGetLocalUserList on it, then compares the stored bytes, the variable and the messages.
 * The listing joins two sources, the stored mail users first and then, on Windows NT, the accounts
 * supplied by a netapi32 test library, so a second fixture replaces the reported system version.
 * Messages pile up in m_presenter until a test clears or takes them, so a comparison covers the
 * calls since the last clear.
 */
#include "access/LocalUsers.h"

#include "platform/SystemLibrary.h"
#include "resources/Strings.h"
#include "tests/access/AccessTest.h"
#include "tests/service/Fakes.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace hlp;
using namespace hlp_test;
using store::DecodeLocalUsers;
using store::EncodeLocalUsers;
using store::LocalMailUser;
using testing_support::BinDir;
using testing_support::Bytes;
using testing_support::Hex;

namespace {

// Tests start with BinDir as the library directory; one that needs other accounts puts its own
// ScopedLibraryDirectory over it, mostly with a path from Variant.
class HlpLocalUsers : public AccessTest {
protected:
    std::string Variant(const char* name) { return BinDir() + "/standin-tests/" + name; }
    // Plain pairs in the order shown let one EXPECT_EQ cover the wording, the order and the number
    // of messages.
    std::vector<std::pair<std::string, std::string>> Shown() const {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& m : m_presenter.messages)
            out.emplace_back(m.title, m.text);
        return out;
    }
    platform::ScopedLibraryDirectory m_libraries{BinDir()};
};

/// Runs the Windows NT paths.
class HlpLocalUsersNt : public HlpLocalUsers {
protected:
    // m_nt has to stand before m_scopedNt: members are built in order of declaration and destroyed
    // in reverse, so the fake outlives the scope that was given it.
    service_test::FakeSystemInfo m_nt{platform::VER_PLATFORM_WIN32_NT};
    platform::ScopedSystemInfo m_scopedNt{m_nt};
};

// The value is a run of length-prefixed names and passwords closed by one zero byte. Adding bob
// replaces that zero, and his empty password has a zero length byte of its own, which is why the
// second value ends in 00 00.
TEST_F(HlpLocalUsers, TheFirstUserIsWrittenWithItsTerminator) {
    TestBlock b{{"LOCALUSER", "ann"}, {"LOCALUSERPASS", "pw12"}};
    EXPECT_EQ(WiseAddLocalUser(b.Get()), 0);
    EXPECT_EQ(Get(kPop3Key, "POP3Config"), Hex("03 61 6E 6E 04 70 77 31 32 00")); // 1 + 3 + 1 + 4 + 1
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "ann\r\n");
    EXPECT_TRUE(m_presenter.messages.empty());

    TestBlock second{{"LOCALUSER", "bob"}, {"LOCALUSERPASS", ""}, {"LOCALUSERLIST", "ann\r\n"}};
    WiseAddLocalUser(second.Get());
    EXPECT_EQ(Get(kPop3Key, "POP3Config"), Hex("03 61 6E 6E 04 70 77 31 32 03 62 6F 62 00 00"));
    EXPECT_EQ(second.Value("LOCALUSERLIST"), "ann\r\nbob\r\n");
}

TEST_F(HlpLocalUsers, ADuplicateIsAWholeLineOfTheList) {
    const struct {
        const char* list;
        const char* name;
        int result;
    } cases[] = {
        {"bobby\r\n", "bob", 0},  {"bob\r\n", "Bob", 0},        {"ann\r\nbob\r\n", "bob", 1},
        {"ann\r\nbob", "bob", 1}, {"bob\r\nann\r\n", "bob", 1}, {"", "bob", 0},
        {"ann\nbob\n", "bob", 1}, {"bob\nann", "bob", 1},       {"bobby\n", "bob", 0}, // LF alone ends a line too
    };
    // The store is not reset between cases. The first case stores bob, yet the sixth, with an
    // empty list, still returns 0: the duplicate check looks at LOCALUSERLIST and not at
    // POP3Config.
    for (const auto& c : cases) {
        m_presenter.messages.clear();
        TestBlock b{{"LOCALUSER", c.name}, {"LOCALUSERPASS", "x"}, {"LOCALUSERLIST", c.list}};
        EXPECT_EQ(WiseAddLocalUser(b.Get()), c.result) << c.list << " / " << c.name;
        if (c.result == 1) {
            EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::string>>{
                                   {"Norvo Tamble", "You cannot add a user twice."}}));
            EXPECT_EQ(b.Value("LOCALUSERLIST"), c.list);
        } else {
            EXPECT_TRUE(m_presenter.messages.empty());
        }
    }
}

TEST_F(HlpLocalUsers, ARefusedDuplicateStoresNothing) {
    TestBlock b{{"LOCALUSER", "ann"}, {"LOCALUSERLIST", "ann\r\n"}};
    EXPECT_EQ(WiseAddLocalUser(b.Get()), 1);
    EXPECT_FALSE(Get(kPop3Key, "POP3Config"));
}

// Names that are not names: empty (which every list "holds"), or with a control character (a CR LF
// would make one name two users in the list). Refused, naming the keyword, with nothing stored.
TEST_F(HlpLocalUsers, EmptyNamesAndControlCharactersAreRefused) {
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 00"));
    const struct {
        std::string name;
        std::string password;
        std::string refusal;
    } cases[] = {
        {"", "pw", "LOCALUSER: the user name is empty."},
        {"evil\r\nroot", "pw", "LOCALUSER: \"evil\\r\\nroot\" holds a control character."},
        {"evil\nroot", "pw", "LOCALUSER: \"evil\\nroot\" holds a control character."},
        {"a\tb", "pw", "LOCALUSER: \"a\\x09b\" holds a control character."},
        {"a\x7f", "pw", "LOCALUSER: \"a\\x7f\" holds a control character."},
        {"a\x1b[2J", "pw", "LOCALUSER: \"a\\x1b[2J\" holds a control character."},
        {"a\x9d", "pw", "LOCALUSER: \"a\x9d\" holds a control character."}, // no character in Windows-1252
        {"bob", "p\r\nw", "LOCALUSERPASS: \"p\\r\\nw\" holds a control character."},
        {"bob", "\x01", "LOCALUSERPASS: \"\\x01\" holds a control character."},
    };
    // Comparing whole exports catches a change to any exported setting, not just to POP3Config.
    const std::string before = Export();
    for (const auto& c : cases) {
        TestBlock b{{"LOCALUSER", c.name}, {"LOCALUSERPASS", c.password}, {"LOCALUSERLIST", "ann\r\n"}};
        EXPECT_EQ(WiseAddLocalUser(b.Get()), 1) << c.name;
        EXPECT_EQ(TakeMessage(), "Norvo Tamble: " + c.refusal + " Nothing was changed.");
        EXPECT_EQ(b.Value("LOCALUSERLIST"), "ann\r\n");
        EXPECT_EQ(Export(), before);
    }
    // Windows-1252 letters are no control characters.
    TestBlock accented{{"LOCALUSER", "Jos\xE9\x80"}, {"LOCALUSERPASS", "p\xA0w"}};
    // E9, 80 and A0 are e acute, the euro sign and the no-break space, so a byte above 7F is not
    // refused for that alone. A check on signed char would see them as negative, below the space,
    // and refuse them.
    EXPECT_EQ(WiseAddLocalUser(accented.Get()), 0);
    EXPECT_EQ(TakeMessage(), "");
}

// 64 and 32 characters are each one past the limit, 63 and 31 the longest that pass. Messages are
// not cleared between the two refused calls, so both are compared at once in call order.
TEST_F(HlpLocalUsers, NamesAndPasswordsThatDoNotFitAreRefusedWithAMessage) {
    TestBlock name{{"LOCALUSER", std::string(64, 'n')}, {"LOCALUSERPASS", "pw"}};
    EXPECT_EQ(WiseAddLocalUser(name.Get()), 1);
    TestBlock password{{"LOCALUSER", "ann"}, {"LOCALUSERPASS", std::string(32, 'p')}};
    EXPECT_EQ(WiseAddLocalUser(password.Get()), 1);
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"Norvo Tamble", "The user name is too long: at most 63 characters."},
                           {"Norvo Tamble", "The password is too long: at most 31 characters."}}));
    EXPECT_FALSE(Get(kPop3Key, "POP3Config"));

    TestBlock fits{{"LOCALUSER", std::string(63, 'n')}, {"LOCALUSERPASS", std::string(31, 'p')}};
    WiseAddLocalUser(fits.Get());
    EXPECT_EQ(Get(kPop3Key, "POP3Config")->size(), 1u + 63u + 1u + 31u + 1u);
}

TEST_F(HlpLocalUsers, AFullListRefusesTheNewUser) {
    std::vector<LocalMailUser> users;
    // A one-letter name with an empty password takes 3 bytes, so 1024 users and the closing zero
    // make 3073 bytes. That is under 4096, so it is the number of users that causes this refusal.
    for (int i = 0; i < 1024; ++i)
        users.push_back({std::string(1, static_cast<char>('a' + i % 26)), ""});
    PutBinary(kPop3Key, "POP3Config", EncodeLocalUsers(users));
    TestBlock b{{"LOCALUSER", "new"}};
    EXPECT_EQ(WiseAddLocalUser(b.Get()), 1);
    ASSERT_EQ(m_presenter.messages.size(), 1u);
    EXPECT_EQ(m_presenter.messages[0].text, resources::kHelperUserListFull);

    // 1023 stored and the new one make the 1024 the record holds.
    users.resize(1023);
    PutBinary(kPop3Key, "POP3Config", EncodeLocalUsers(users));
    TestBlock fits{{"LOCALUSER", "new"}};
    WiseAddLocalUser(fits.Get());
    EXPECT_EQ(DecodeLocalUsers(*Get(kPop3Key, "POP3Config")).size(), 1024u);

    // A value that would outgrow 4096 bytes is refused too.
    PutBinary(kPop3Key, "POP3Config",
              EncodeLocalUsers(std::vector(42, LocalMailUser{std::string(63, 'n'), std::string(31, 'p')})));
    // The 42 users of 96 bytes and the closing zero take 4033 bytes, and one more would make 4129.
    // The count is far below 1024, so here the size decides. Clearing drops the first refusal,
    // which has the same text.
    m_presenter.messages.clear();
    TestBlock big{{"LOCALUSER", std::string(63, 'x')}, {"LOCALUSERPASS", std::string(31, 'y')}};
    EXPECT_EQ(WiseAddLocalUser(big.Get()), 1);
    EXPECT_EQ(m_presenter.Texts(), std::vector<std::string>{std::string(resources::kHelperUserListFull)});
}

TEST_F(HlpLocalUsers, WithoutThePop3KeyNothingIsStoredButTheListIsSet) {
    DeleteKey(kPop3Key);
    TestBlock b{{"LOCALUSER", "ann"}};
    // The result is 0 although nothing is stored, so 0 alone does not prove that a user was saved.
    // The list is made from the stored users and not from LOCALUSER, so ann is not in it.
    EXPECT_EQ(WiseAddLocalUser(b.Get()), 0);
    EXPECT_FALSE(KeyExists(kPop3Key));
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "");
}

TEST_F(HlpLocalUsers, OffWindowsNtOnlyTheMailUsersAreListed) {
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 03 62 6F 62 01 78 00"));
    // With no library to find here, an attempt to load one would show messages. Their absence
    // below shows that the accounts are not even asked for off Windows NT.
    platform::ScopedLibraryDirectory none("/nonexistent");
    TestBlock b;
    EXPECT_EQ(WiseGetLocalUserList(b.Get()), 0);
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "ann\r\nbob\r\n");
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(HlpLocalUsersNt, MailUsersComeFirstThenTheFirstBatchOfAccounts) {
    PutBinary(kPop3Key, "POP3Config", Hex("07 75 73 65 72 30 30 31 00 03 61 6E 6E 00 00")); // user001, ann
    platform::ScopedLibraryDirectory accounts(Variant("accounts-300"));
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    std::string expected = "user001\r\nann\r\n";
    // The 258 expected lines come to 2318 characters, well within the 4095 a list may have, so the
    // accounts end because of the batch of 256 and not for lack of room.
    for (int i = 0; i < 256; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "user%03d\r\n", i);
        expected += name;
    }
    EXPECT_EQ(b.Value("LOCALUSERLIST"), expected); // user001 twice; 256 of the 300 accounts
    EXPECT_TRUE(m_presenter.messages.empty());
}

// Script variables hold Windows-1252 text, as the store does: account names are converted to it, and
// a name it cannot hold is left out with a message naming it ('?' for what cannot be shown).
TEST_F(HlpLocalUsersNt, AccountNamesAreListedInTheStoresTextOrLeftOutNamingThem) {
    platform::ScopedLibraryDirectory accounts(Variant("accounts-names"));
    TestBlock b;
    EXPECT_EQ(WiseGetLocalUserList(b.Get()), 0);
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "Jos\xE9\r\nann\r\ncaf\xE9\x80\r\n");
    const std::string reason = " cannot be stored: the settings hold Windows-1252 (Western European) text.";
    // Each name left out has its own message, and the names after it are still listed. U+1F600
    // takes two UTF-16 units but appears as a single question mark, so replacement goes by
    // character.
    EXPECT_EQ(Shown(), (std::vector<std::pair<std::string, std::string>>{
                           {"Norvo Tamble",
                            "LOCALUSERLIST: the account name \"x?y\" is left out: the character U+1F600" + reason},
                           {"Norvo Tamble",
                            "LOCALUSERLIST: the account name \"?mega\" is left out: the character U+03A9" + reason}}));
}

// This uses the fixture's own library directory and needs an account called root on the machine
// that runs it.
TEST_F(HlpLocalUsersNt, ThisMachinesAccountsAreListed) {
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    EXPECT_NE(b.Value("LOCALUSERLIST").find("root\r\n"), std::string::npos);
}

// A refusal by the system is silent, unlike a library or function that cannot be found, and the
// mail users are listed all the same.
TEST_F(HlpLocalUsersNt, AccessDeniedListsNoAccountsWithoutAMessage) {
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 00"));
    platform::ScopedLibraryDirectory accounts(Variant("accounts-denied"));
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "ann\r\n");
    EXPECT_TRUE(m_presenter.messages.empty());
}

TEST_F(HlpLocalUsersNt, AMissingLibraryShowsTheTwoLoadMessages) {
    testing_support::TempDir empty;
    platform::ScopedLibraryDirectory accounts(empty.Path().string());
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "");
    // 126 is the Windows code for a module that was not found, and 193 below the one for a file
    // that is not a valid image.
    EXPECT_EQ(Shown(),
              (std::vector<std::pair<std::string, std::string>>{{"LoadLibrary Failed", "GetLastError returned 126\n"},
                                                                {"netapi32.dll", "Problem Loading library..."}}));

    // A file of that name that is no library.
    std::ofstream(empty.File("libnetapi32.so")) << "not a library";
    // The second call tries the load again, so a failed load is not remembered.
    m_presenter.messages.clear();
    WiseGetLocalUserList(b.Get());
    EXPECT_EQ(Shown().at(0).second, "GetLastError returned 193\n");
}

TEST_F(HlpLocalUsersNt, AMissingFunctionIsNamedInTheTitle) {
    PutBinary(kPop3Key, "POP3Config", Hex("03 61 6E 6E 00 00"));
    platform::ScopedLibraryDirectory accounts(Variant("accounts-incomplete"));
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    EXPECT_EQ(b.Value("LOCALUSERLIST"), "ann\r\n");
    EXPECT_EQ(Shown(),
              (std::vector<std::pair<std::string, std::string>>{{"NetLocalGroupEnum", "Problem Finding Function..."}}));
}

TEST_F(HlpLocalUsersNt, AddRefreshesTheListWithTheAccounts) {
    platform::ScopedLibraryDirectory accounts(Variant("accounts-300"));
    TestBlock b{{"LOCALUSER", "ann"}, {"LOCALUSERPASS", "pw"}, {"LOCALUSERLIST", "user000\r\n"}};
    EXPECT_EQ(WiseAddLocalUser(b.Get()), 0);
    // The incoming list serves the duplicate check and is then rebuilt, not appended to: ann now
    // precedes user000. The 18 characters are 5 for ann's line, 9 for user000's and the first 4 of
    // the next.
    EXPECT_EQ(b.Value("LOCALUSERLIST").substr(0, 18), "ann\r\nuser000\r\nuser");
}

TEST_F(HlpLocalUsersNt, AListLongerThanItsBufferEndsAtAWholeLine) {
    std::vector<LocalMailUser> users;
    // These names make 10 lines of 25 characters, 90 of 26 and 40 of 27, 3670 in all. The 425 left
    // hold 47 account lines of 9, so the list ends at 4093 characters, inside the accounts.
    for (int i = 0; i < 140; ++i)
        users.push_back({"user-with-a-long-name-" + std::to_string(i), ""});
    PutBinary(kPop3Key, "POP3Config", EncodeLocalUsers(users));
    platform::ScopedLibraryDirectory accounts(Variant("accounts-300"));
    TestBlock b;
    WiseGetLocalUserList(b.Get());
    std::string list = b.Value("LOCALUSERLIST");
    EXPECT_LE(list.size(), 4095u);
    // An account line is 9 characters, so stopping at a whole line wastes at most 8; the margin of
    // 11 leaves some slack while still catching a list that stops early.
    EXPECT_GT(list.size(), 4095u - 11u);
    EXPECT_EQ(list.substr(list.size() - 2), "\r\n");
}

} // namespace
