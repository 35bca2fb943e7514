// The Allowed Connections page, driven by typing and clicks: the octet fields' focus rules, ">"
// and "<", "Generate" from the host's addresses, the refusals of ranges that cannot be stored,
// and the bytes Apply stores.

#include "admin/CAdminPage.h"
#include "resources/Strings.h"
#include "settings/GroupsSettings.h"
#include "settings/LocalHostName.h"
#include "store/Groups.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtWidgets/QApplication>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <algorithm>
#include <set>

namespace admin_test {
namespace {

using admin::LocalHostName;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Bytes;
using testing_support::Concat;
using testing_support::Hex;

// The eight octet fields have consecutive ids, From in 5001 to 5004 and To in 5005 to 5008, so the
// helpers and loops reach field i as kFrom1 + i.
constexpr int kFrom1 = 5001, kTo1 = 5005, kAdd = 5017, kTakeBack = 5016, kGenerate = 5009, kList = 5012;
constexpr int kOk = 1, kApply = 0x3021;
const char kByteMessage[] = "Please enter an integer between 0 and 255.";

/// Answers the host-name lookup from a table.
class FakeLookup : public admin::HostLookup {
public:
    // The host is recorded before the outcome is chosen, so a failed lookup leaves its trace in
    // hosts too. On failure the caller's vector stays untouched.
    bool Addresses(std::string_view host, std::vector<std::uint32_t>* addresses) override {
        hosts.emplace_back(host);
        if (!succeeds)
            return false;
        *addresses = answer;
        return true;
    }
    bool succeeds = true;
    // The first octet is in the high byte: 0x0A010203 stands for 10.1.2.3.
    std::vector<std::uint32_t> answer;
    std::vector<std::string> hosts;
};

// Fixture for the page's tests. Groups and ranges must be stored before OpenGroups, because the
// page fills its list from them on opening; fields, list and buttons are then worked with real key
// and mouse events.
class GroupsPageTest : public SheetTest {
protected:
    void OpenGroups() {
        OpenSheet();
        // Qt gives keyboard focus only to widgets of the active window, and the octet tests depend
        // on focus moving from field to field.
        m_sheet->activateWindow();
        LocalHostName() = "gateway.example";
        // The page is looked up by its id rather than by a fixed tab position, and the index is
        // kept so that a test can leave the tab and return to it.
        m_groupsIndex = PageIndex(500);
        ClickTab(m_groupsIndex);
        // Cleared last, so that a test sees only the messages its own actions cause and not those
        // of opening the sheet.
        m_presenter.messages.clear();
    }
    QListWidget* List() { return Control<QListWidget>(m_sheet.get(), kList); }
    // The lines come in the order shown. The list sorts itself, so this is text order and not the
    // order of adding.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (int i = 0; i < List()->count(); ++i)
            lines.push_back(List()->item(i)->text().toStdString());
        return lines;
    }
    // The four From octets come first, then the four To octets.
    std::vector<std::string> Octets() {
        std::vector<std::string> texts;
        for (int id = kFrom1; id < kFrom1 + 8; ++id)
            texts.push_back(Edit(id)->text().toStdString());
        return texts;
    }
    QWidget* Focused() { return m_sheet->focusWidget(); }
    /// Types into whatever field has the focus, as the user's keys go.
    void TypeOn(const QString& keys) { QTest::keyClicks(Focused(), keys); }
    /// Puts the focus into an octet field with its text selected.
    void Focus(int id) {
        // Selecting the text makes the typed keys replace it. With the initial "0" left in place,
        // the limit of three characters would cut an octet such as 192 short.
        Edit(id)->setFocus();
        Edit(id)->selectAll();
    }
    /// Types eight octets, each into its own field.
    void TypeRange(const std::vector<QString>& octets) {
        for (int i = 0; i < 8; ++i) {
            // Each field gets the focus explicitly, because the fields move on by themselves after
            // "192" but not after "0". The caller must pass at least eight octets, as the index is
            // not checked.
            Focus(kFrom1 + i);
            TypeOn(octets[static_cast<std::size_t>(i)]);
        }
    }
    void SelectLine(int row) {
        QListWidgetItem* item = List()->item(row);
        // visualItemRect answers in viewport coordinates, so the click has to go to the viewport
        // and not to the list widget. The row must exist.
        QTest::mouseClick(List()->viewport(), Qt::LeftButton, {}, List()->visualItemRect(item).center());
    }
    /// Stores a group table (the root key then exists, so the sheet runs no first-run setup).
    void StoreGroups(const std::vector<std::uint8_t>& names) {
        // The value is a run of names, each preceded by its length in one byte, and a zero byte
        // ends it. A lone 00 is therefore a list with no groups.
        Put(Key("\\Resources"), "TyrGroups", platform::REG_BINARY, names);
    }
    void StoreAddresses(const std::string& group, const std::vector<std::uint8_t>& bytes) {
        // The bytes are a 32-bit count, then eight bytes for each range: the To address, then the
        // From address. All numbers have their lowest byte first.
        Put(Key("\\Resources\\Security"), group, platform::REG_BINARY, bytes);
    }

    FakeLookup m_lookup;
    // Built from m_lookup, so it must be declared after it. Members are destroyed in reverse
    // order, which ends the scope while the lookup still exists.
    admin::ScopedHostLookup m_scopedLookup{m_lookup};
    int m_groupsIndex = 0;
};

// 0x0D is 13, the length of "Default Group"; the closing 00 ends the list.
const std::vector<std::uint8_t> kDefaultGroupName = Concat({Hex("0D"), Bytes("Default Group"), Hex("00")});

TEST_F(GroupsPageTest, EveryControlOfTheDialogAndNoOther) {
    OpenGroups();
    QWidget* page = m_sheet->Page(m_groupsIndex);
    for (int id = kFrom1; id < kFrom1 + 8; ++id) {
        EXPECT_EQ(Edit(id)->maxLength(), 3) << id;
        EXPECT_EQ(Edit(id)->text(), "0") << id;
        EXPECT_TRUE(Edit(id)->isEnabled()) << id;
    }
    EXPECT_EQ(admin::CaptionText(Button(kAdd)->text()), ">");
    EXPECT_EQ(admin::CaptionText(Button(kTakeBack)->text()), "<");
    EXPECT_EQ(admin::CaptionText(Button(kGenerate)->text()), "Generate");
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    EXPECT_FALSE(Button(kTakeBack)->isEnabled());
    EXPECT_TRUE(Button(kGenerate)->isEnabled());
    EXPECT_TRUE(List()->isSortingEnabled());
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(List()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(Edit(kFrom1)->objectName(), "groupsFromOctet1");

    // The comparisons are exact, so an extra control fails the test just as a missing one does.
    // The captions need a multiset because "." appears six times, three for each address.
    const ShownControls shown = Shown(page);
    EXPECT_THAT(shown.withoutId, ::testing::IsEmpty());
    EXPECT_EQ(shown.ids,
              (std::set<int>{5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, kAdd, kTakeBack, kGenerate, kList}));
    EXPECT_EQ(shown.captions,
              (std::multiset<QString>{"Authorized Internet Addresses", "From:", "To:", ".", ".", ".", ".", ".", "."}));
}

TEST_F(GroupsPageTest, WithoutGroupsApplyStoresTheDefaultGroupWithNoRanges) {
    // The first sheet only runs the first-run setup, which leaves an empty group list. OpenGroups
    // then opens a second sheet on that state.
    OpenSheet();
    CloseSheet();
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), Hex("00")) << "first run";
    OpenGroups();
    EXPECT_THAT(Lines(), IsEmpty());
    // No range was edited before OK, so the default group is stored merely because the page
    // created it.
    Click(kOk);
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), kDefaultGroupName);
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"), Hex("00 00 00 00"));
}

// "TyrGroups" lists no group, but a script (`WiseSetAddress`) stored ranges for "Default Group":
// the group the page creates takes them (at most 256, as any load), and OK lists it in "TyrGroups"
// so that they take effect, rather than storing it empty.
TEST_F(GroupsPageTest, TheDefaultGroupThePageCreatesTakesTheRangesStoredForIt) {
    // 10.0.0.1 to 10.0.0.9 and 192.168.0.1 to 192.168.0.254, To first in each pair.
    const std::vector<std::uint8_t> two = Hex("02 00 00 00 09 00 00 0A 01 00 00 0A FE 00 A8 C0 01 00 A8 C0");
    // 300 ranges 10.i.0.0 to 10.i.0.255 and 11.(i-256).0.0 to ..., counted 300.
    std::vector<std::uint8_t> many = Hex("2C 01 00 00");
    std::vector<store::AddressRange> first256;
    for (std::uint32_t i = 0; i < 300; ++i) {
        std::uint32_t network = (i < 256 ? 0x0A000000u | i << 16 : 0x0B000000u | (i - 256) << 16);
        for (std::uint32_t address : {network | 0xFF, network})
            for (int shift = 0; shift < 32; shift += 8)
                many.push_back(static_cast<std::uint8_t>(address >> shift));
        if (i < 256)
            first256.push_back({network, network | 0xFF});
    }
    auto sorted = [](std::vector<store::AddressRange> r) {
        std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
        return r;
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stored;
        std::vector<store::AddressRange> kept;
    };
    const Case cases[] = {
        {"two ranges", two, {{0x0A000001, 0x0A000009}, {0xC0A80001, 0xC0A800FE}}},
        {"300 ranges", many, first256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The setup has to run before the ranges are stored. Storing them first would create the
        // root key, and the sheet would then skip the setup this case starts from.
        OpenSheet();
        CloseSheet();
        ASSERT_EQ(GetValue("\\Resources", "TyrGroups"), Hex("00")) << "first run";
        StoreAddresses("Default Group", c.stored);
        OpenGroups();
        EXPECT_EQ(Lines().size(), c.kept.size());
        if (c.kept.size() == 2)
            EXPECT_THAT(Lines(), ElementsAre("From: 10.0.0.1 To: 10.0.0.9", "From: 192.168.0.1 To: 192.168.0.254"));
        Click(kOk);
        EXPECT_THAT(m_presenter.Texts(), IsEmpty()) << "nothing to ask: the page loaded the script's ranges";
        EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), kDefaultGroupName);
        auto stored = GetValue("\\Resources\\Security", "Default Group");
        ASSERT_TRUE(stored);
        // Byte equality holds for the two ranges because their stored order is also their text
        // order. The 256 kept ranges come back in another order, so only the sorted comparison
        // below covers them.
        if (c.kept.size() == 2)
            EXPECT_EQ(*stored, two);
        EXPECT_EQ(sorted(store::DecodeAddressList(*stored)), sorted(c.kept));
        CloseSheet();
        // The next case expects a first run again, which happens only when the root key does not
        // exist.
        ASSERT_EQ(Registry().DeleteTree(platform::HKEY_LOCAL_MACHINE, kRoot), platform::ERROR_SUCCESS);
    }
}

TEST_F(GroupsPageTest, TheOctetFieldsMoveTheFocusOn) {
    OpenGroups();
    // Three digits in range move on, with the next field's text selected.
    Focus(kFrom1);
    TypeOn("192");
    EXPECT_EQ(Focused(), Edit(kFrom1 + 1));
    // The selection lets the next key replace the "0" instead of being added to it.
    EXPECT_EQ(Edit(kFrom1 + 1)->selectedText(), "0");
    // "." after one or two digits completes the octet and is taken out again.
    Focus(kFrom1 + 1);
    TypeOn("10.");
    EXPECT_EQ(Edit(kFrom1 + 1)->text(), "10");
    EXPECT_EQ(Focused(), Edit(kFrom1 + 2));
    // 0 never moves on.
    TypeOn("0.");
    // The "." is taken out here as well, but the focus stays. A zero octet has to be left by other
    // means.
    EXPECT_EQ(Edit(kFrom1 + 2)->text(), "0");
    EXPECT_EQ(Focused(), Edit(kFrom1 + 2));
    // The last field moves on to ">".
    Focus(kFrom1 + 7);
    TypeOn("254");
    // Qt gives no focus to a disabled widget, so ">" must already be enabled when the last field
    // is completed.
    EXPECT_EQ(Focused(), Button(kAdd));
    EXPECT_TRUE(Button(kAdd)->isEnabled());
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

TEST_F(GroupsPageTest, AnOctetAbove255IsReportedAndKeepsTheFocus) {
    OpenGroups();
    Focus(kFrom1 + 1);
    TypeOn("300");
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(kByteMessage));
    EXPECT_EQ(Focused(), Edit(kFrom1 + 1));
    // The whole text is selected, so the next digit typed starts the octet afresh.
    EXPECT_EQ(Edit(kFrom1 + 1)->selectedText(), "300");
}

TEST_F(GroupsPageTest, AddingARangeStoresItWithToFirst) {
    OpenGroups();
    TypeRange({"192", "168", "0", "1", "192", "168", "0", "254"});
    EXPECT_THAT(Octets(), ElementsAre("192", "168", "0", "1", "192", "168", "0", "254"));
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    Click(kAdd);
    EXPECT_THAT(Lines(), ElementsAre("From: 192.168.0.1 To: 192.168.0.254"));
    EXPECT_THAT(Octets(), ElementsAre("0", "0", "0", "0", "0", "0", "0", "0"));
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kApply);
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"), Hex("01 00 00 00 FE 00 A8 C0 01 00 A8 C0"));
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), kDefaultGroupName);
}

TEST_F(GroupsPageTest, TakingARangeBackFillsTheEightFields) {
    StoreGroups(kDefaultGroupName);
    StoreAddresses("Default Group", Hex("01 00 00 00 FE 00 A8 C0 01 00 A8 C0"));
    OpenGroups();
    ASSERT_THAT(Lines(), ElementsAre("From: 192.168.0.1 To: 192.168.0.254"));
    EXPECT_FALSE(Button(kTakeBack)->isEnabled()) << "nothing selected";
    // Were it enabled with nothing selected, it would still do nothing.
    Button(kTakeBack)->setEnabled(true);
    Click(kTakeBack);
    EXPECT_EQ(List()->count(), 1) << "nothing selected, nothing happens";
    EXPECT_THAT(Octets(), ElementsAre("0", "0", "0", "0", "0", "0", "0", "0"));
    SelectLine(0);
    EXPECT_TRUE(Button(kTakeBack)->isEnabled());
    Click(kTakeBack);
    EXPECT_THAT(Lines(), IsEmpty());
    EXPECT_THAT(Octets(), ElementsAre("192", "168", "0", "1", "192", "168", "0", "254"));
    EXPECT_FALSE(Button(kTakeBack)->isEnabled());
    EXPECT_TRUE(Button(kAdd)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kApply);
    // The range is back in the fields but no longer in the list, and only the list is stored, so
    // the count is zero.
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"), Hex("00 00 00 00"));
}

TEST_F(GroupsPageTest, GenerateAddsTheHostsSubnets) {
    m_lookup.answer = {0x0A010203, 0xC0A80105};
    OpenGroups();
    Click(kGenerate);
    // A single entry after the click shows that opening the page made no lookup of its own.
    EXPECT_THAT(m_lookup.hosts, ElementsAre("gateway.example"));
    EXPECT_THAT(Lines(), ElementsAre("From: 10.1.2.0 To: 10.1.2.255", "From: 192.168.1.0 To: 192.168.1.255"));
    EXPECT_TRUE(Button(kApply)->isEnabled());
    Click(kGenerate); // lines already present are added again
    EXPECT_EQ(List()->count(), 4);
}

TEST_F(GroupsPageTest, AFailedLookupAddsNothingAndSaysNothing) {
    m_lookup.succeeds = false;
    OpenGroups();
    Click(kGenerate);
    EXPECT_THAT(Lines(), IsEmpty());
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_FALSE(Button(kApply)->isEnabled());
}

TEST_F(GroupsPageTest, LinesAndStoredRangesFollowTextOrder) {
    m_lookup.answer = {0x0A010203};
    OpenGroups();
    TypeRange({"192", "168", "0", "1", "192", "168", "0", "254"});
    Click(kAdd);
    Click(kGenerate);
    EXPECT_THAT(Lines(), ElementsAre("From: 10.1.2.0 To: 10.1.2.255", "From: 192.168.0.1 To: 192.168.0.254"));
    Click(kOk);
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"),
              Hex("02 00 00 00 FF 02 01 0A 00 02 01 0A FE 00 A8 C0 01 00 A8 C0"));
}

TEST_F(GroupsPageTest, ARangeThatCannotBeStoredIsRefused) {
    OpenGroups();
    // An octet above 255: refused with the field's message, not stored as 255.255.255.255.
    Focus(kFrom1);
    TypeOn("300");
    // Typing "300" has already brought up the message once. Clearing it leaves only what the click
    // on ">" reports.
    m_presenter.messages.clear();
    // One changed field is enough to enable ">", even with an octet out of range, so the refusal
    // has to come from the click.
    ASSERT_TRUE(Button(kAdd)->isEnabled());
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(kByteMessage));
    EXPECT_THAT(Lines(), IsEmpty());
    EXPECT_EQ(Focused(), Edit(kFrom1));

    // From above To.
    m_presenter.messages.clear();
    TypeRange({"10", "0", "0", "9", "10", "0", "0", "1"});
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(std::string(resources::kRangeOutOfOrder)));
    EXPECT_THAT(Lines(), IsEmpty());
    // A refused range stays in the fields to be corrected, whereas an accepted one resets them to
    // "0".
    EXPECT_THAT(Octets(), ElementsAre("10", "0", "0", "9", "10", "0", "0", "1"));
    EXPECT_FALSE(Button(kApply)->isEnabled());
}

TEST_F(GroupsPageTest, AFullGroupRefusesThe257thRange) {
    // The count 00 01 00 00 is 256 with its lowest byte first, exactly the most a group takes.
    std::vector<std::uint8_t> full = Hex("00 01 00 00");
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint8_t octet = static_cast<std::uint8_t>(i);
        auto pair = Hex("00 00 00 0A 00 00 00 0A");
        // Bytes 1 and 5 are the third octets: i = 3 gives 00 03 00 0A twice, the single address
        // 10.0.3.0.
        pair[1] = octet; // To 10.0.i.0, From 10.0.i.0
        pair[5] = octet;
        full.insert(full.end(), pair.begin(), pair.end());
    }
    StoreGroups(kDefaultGroupName);
    StoreAddresses("Default Group", full);
    m_lookup.answer = {0x0B000001};
    OpenGroups();
    ASSERT_EQ(List()->count(), 256);
    // The octets and their order are valid, so only the full list can be the reason for refusing
    // this range.
    TypeRange({"11", "0", "0", "1", "11", "0", "0", "2"});
    Click(kAdd);
    Click(kGenerate);
    EXPECT_THAT(m_presenter.Texts(),
                ElementsAre(std::string(resources::kRangeListFull), std::string(resources::kRangeListFull)));
    EXPECT_EQ(List()->count(), 256);
    Click(kOk);
    // Stored in the list's text order: the same 256 ranges.
    auto stored = GetValue("\\Resources\\Security", "Default Group");
    ASSERT_TRUE(stored);
    // The size is 4 + 256 * 8 = 2052 bytes on both sides.
    ASSERT_EQ(stored->size(), full.size());
    auto sorted = [](std::vector<store::AddressRange> r) {
        std::sort(r.begin(), r.end(), [](const auto& a, const auto& b) { return a.from < b.from; });
        return r;
    };
    EXPECT_EQ(sorted(store::DecodeAddressList(*stored)), sorted(store::DecodeAddressList(full)));
}

TEST_F(GroupsPageTest, OtherGroupsAreWrittenBackAsLoaded) {
    StoreGroups(
        Concat({Hex("0D"), Bytes("Default Group"), Hex("05"), Bytes("Staff"), Hex("03"), Bytes("NTs"), Hex("00")}));
    StoreAddresses("Default Group", Hex("00 00 00 00"));
    StoreAddresses("Staff", Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    OpenGroups();
    // From equal to To is accepted: a range may be a single address.
    TypeRange({"10", "1", "2", "3", "10", "1", "2", "3"});
    Click(kAdd);
    Click(kOk);
    EXPECT_EQ(GetValue("\\Resources\\Security", "Default Group"), Hex("01 00 00 00 03 02 01 0A 03 02 01 0A"));
    EXPECT_EQ(GetValue("\\Resources\\Security", "Staff"), Hex("01 00 00 00 FF FF FF 0A 00 00 00 0A"));
    // "NTs" has no address value (its members come from logon) and stays in the list.
    EXPECT_EQ(GetValue("\\Resources", "TyrGroups"), Concat({Hex("0D"), Bytes("Default Group"), Hex("05"),
                                                            Bytes("Staff"), Hex("03"), Bytes("NTs"), Hex("00")}));
    // Saving must not create an empty address value for a group that had none.
    EXPECT_EQ(GetValue("\\Resources\\Security", "NTs"), std::nullopt);
}

TEST_F(GroupsPageTest, LeavingAndComingBackKeepsTheList) {
    OpenGroups();
    TypeRange({"10", "0", "0", "1", "10", "0", "0", "2"});
    Click(kAdd);
    // Nothing is applied before leaving the tab, so the line seen on return comes from the page's
    // own unsaved list and not from the registry.
    ClickTab(0);
    ClickTab(m_groupsIndex);
    EXPECT_THAT(Lines(), ElementsAre("From: 10.0.0.1 To: 10.0.0.2"));
}

} // namespace
} // namespace admin_test
