// The Resources page, driven by clicks and typing: the editor's state per protocol kind, adding
// a service and the messages that refuse one, taking a row back, the URL filter plug-in button
// with and without the plug-in, and Apply's stored bytes.

#include "admin/Artwork.h"
#include "admin/CAdminPage.h"
#include "admin/pages/CResourceList.h"
#include "admin/pages/CResources.h"
#include "admin/pages/CUpDown.h"
#include "platform/SystemLibrary.h"
#include "resources/Strings.h"
#include "settings/LocalHostName.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <set>

namespace admin_test {
namespace {

using admin::CResourceList;
using admin::LocalHostName;

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::Concat;
using testing_support::Hex;

// The ids the helpers look widgets up by, so they must equal the ids the dialog gives its
// controls. EveryControlOfTheDialogAndNoOther compares them with what the page shows; kOk and
// kApply are missing there because those buttons belong to the sheet around the page.
constexpr int kProtocol = 7006, kProtocolIcon = 7009, kShortName = 7010, kSuggestedPort = 7011;
constexpr int kFromHost = 7000, kFromIcon = 7013, kFromPort = 7001, kFromSpin = 1037;
constexpr int kToServer = 7002, kToIcon = 7014, kToPort = 7003, kToSpin = 1036;
constexpr int kTimeout = 1035, kTimeoutSpin = 1034, kUrlFilter = 7012, kAdd = 7015, kTakeBack = 7016;
constexpr int kList = 6006, kOk = 1, kApply = 0x3021;

// The text part of a stored record, kept apart because the four default records share it. A record
// is a 20-byte head followed by its server text.
const char kAnyAllowed[] = "41 6E 79 20 61 6C 6C 6F 77 65 64 00";
// The four default services in the list's order (by From port text: 1090, 2021, 7000, 8080).
const char kRealAudio[] = "0B 00 00 00 42 04 00 00 42 04 00 00 78 00 00 00 0C 00 00 00";
// The last field of a head counts the text bytes with the closing zero: 17 (11 hex) for the 16
// characters of "mail.example.com", 15 (0F hex) for the 14 of "cu.example.com". Change a text
// below and this count has to change with it.
const char kFtp[] = "01 00 00 00 E5 07 00 00 15 00 00 00 68 01 00 00 0C 00 00 00";
const char kVdoLive[] = "0C 00 00 00 58 1B 00 00 58 1B 00 00 78 00 00 00 0C 00 00 00";
const char kWww[] = "00 00 00 00 90 1F 00 00 50 00 00 00 2C 01 00 00 0C 00 00 00";
// {SMTP, 25 -> 25, 77 s, "mail.example.com"} and {CU-SeeMe, 7648 -> 7649, 120 s, "cu.example.com"}.
const char kSmtpRow[] = "02 00 00 00 19 00 00 00 19 00 00 00 4D 00 00 00 11 00 00 00"
                        "6D 61 69 6C 2E 65 78 61 6D 70 6C 65 2E 63 6F 6D 00";
const char kCuSeeMeRow[] = "11 00 00 00 E0 1D 00 00 E1 1D 00 00 78 00 00 00 0F 00 00 00"
                           "63 75 2E 65 78 61 6D 70 6C 65 2E 63 6F 6D 00";

// What Apply must store for untouched defaults. The heads stand in the list's text order, not in
// the order the first run stores them, so equality shows that the value was rewritten from the
// list.
std::vector<std::uint8_t> SortedDefaults() {
    return Concat({Hex(kRealAudio), Hex(kAnyAllowed), Hex(kFtp), Hex(kAnyAllowed), Hex(kVdoLive), Hex(kAnyAllowed),
                   Hex(kWww), Hex(kAnyAllowed)});
}

// Drives the real page inside the real sheet: clicks and keystrokes go in, and results are read
// from the widgets, from the messages m_presenter collects and from the stored bytes. A test
// prepares its store and library directory first, then calls OpenResources, then acts.
class ResourcesPageTest : public SheetTest {
protected:
    /// Opens the sheet (a first run unless a test stored values) and shows the Resources page.
    void OpenResources() {
        OpenSheet();
        // Set before the tab is clicked, because FirstActivation expects the From host field to
        // show this name once the page is active. A fixed name keeps that result independent of
        // the machine.
        LocalHostName() = "gateway.example";
        ClickTab(PageIndex(700));
        // Drops whatever was reported while opening, so that a test's expectations on messages
        // cover its own actions alone.
        m_presenter.messages.clear();
    }
    QWidget* ResourcesPage() { return m_sheet->Page(PageIndex(700)); }

    QComboBox* Selector() { return Control<QComboBox>(m_sheet.get(), kProtocol); }
    CResourceList* List() { return Control<admin::CResourceList>(m_sheet.get(), kList); }
    // Reads line edits and labels. A widget of another type, or none, gives an empty string, so an
    // expectation of "" does not prove that the id names a text control.
    QString Text(int id) {
        QWidget* w = Reachable(id);
        if (auto* edit = qobject_cast<QLineEdit*>(w))
            return edit->text();
        if (auto* label = qobject_cast<QLabel*>(w))
            return label->text();
        return {};
    }
    // The page records the number of the picture it shows as a dynamic property. A widget without
    // that property also reads as 0, the same number as the picture of kind 0.
    int IconOf(int id) { return Reachable(id)->property("iconIndex").toInt(); }

    /// Chooses an entry of the protocol selector as the user does: from its open list.
    void SelectKind(int index) {
        // Goes through the popup because QComboBox emits its activated signal for a user's choice
        // but not for setCurrentIndex, which would leave such a handler untested. The index is the
        // entry's position, which for the entries offered is also the kind number.
        QComboBox* combo = Selector();
        combo->showPopup();
        QAbstractItemView* view = combo->view();
        QModelIndex item = view->model()->index(index, 0);
        // An entry outside the visible part of the popup has a rectangle outside the viewport, and
        // the click would miss it.
        view->scrollTo(item);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(item).center());
        // A failed ASSERT in a helper leaves the helper, not the test, so the steps after the call
        // still run and may report follow-up failures.
        ASSERT_EQ(combo->currentIndex(), index);
    }
    // Takes the position in the displayed order. Adding a row or taking one back can shift the
    // positions after it, so a row number holds only until the list changes.
    void ClickRow(int row) {
        CResourceList* list = List();
        QTreeWidgetItem* item = list->topLevelItem(row);
        ASSERT_NE(item, nullptr);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
    }
    std::vector<std::string> FromPorts() {
        std::vector<std::string> ports;
        for (int i = 0; i < List()->RowCount(); ++i)
            ports.push_back(List()->RowAt(i).itemText);
        return ports;
    }
    /// Stores a "Resources" value (the root key then exists, so the sheet runs no first-run setup).
    void StoreResources(const std::vector<std::uint8_t>& bytes) {
        // Must run before OpenResources, since the rows are loaded from the store when the sheet
        // opens.
        Put(Key("\\Resources"), "Resources", platform::REG_BINARY, bytes);
    }

    // An empty directory to name as the library directory when a test needs the plug-in to be
    // absent. As a fixture member it outlives the ScopedLibraryDirectory objects that tests hold
    // as locals.
    testing_support::TempDir m_noLibraries;
};

TEST_F(ResourcesPageTest, EveryControlOfTheDialogAndNoOther) {
    OpenSheet();
    QWidget* page = m_sheet->Page(PageIndex(700));
    // As built, before the first activation.
    EXPECT_EQ(Control<QLabel>(page, kShortName)->text(), "Protocol:");
    EXPECT_EQ(Control<QLabel>(page, kSuggestedPort)->text(), "0");
    EXPECT_EQ(admin::CaptionText(Control<QPushButton>(page, kUrlFilter)->text()), "Properties...");
    EXPECT_TRUE(Control<QPushButton>(page, kUrlFilter)->isHidden());

    platform::ScopedLibraryDirectory none(m_noLibraries.Path().string());
    ClickTab(PageIndex(700));
    EXPECT_NE(Control<QComboBox>(page, kProtocol), nullptr);
    for (int id : {kProtocolIcon, kShortName, kSuggestedPort, kFromIcon, kToIcon})
        EXPECT_NE(Control<QLabel>(page, id), nullptr) << id;
    for (int id : {kFromHost, kFromPort, kToServer, kToPort, kTimeout})
        EXPECT_NE(Control<QLineEdit>(page, id), nullptr) << id;
    for (int id : {kFromSpin, kToSpin, kTimeoutSpin})
        EXPECT_NE(Control<admin::CUpDown>(page, id), nullptr) << id;
    EXPECT_EQ(admin::CaptionText(Control<QPushButton>(page, kAdd)->text()), ">");
    EXPECT_EQ(admin::CaptionText(Control<QPushButton>(page, kTakeBack)->text()), "<");
    EXPECT_EQ(Control<QLabel>(page, kSuggestedPort)->alignment() & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(Control<admin::CUpDown>(page, kFromSpin)->Buddy(), Control<QLineEdit>(page, kFromPort));
    EXPECT_EQ(Control<admin::CUpDown>(page, kToSpin)->Buddy(), Control<QLineEdit>(page, kToPort));
    EXPECT_EQ(Control<admin::CUpDown>(page, kTimeoutSpin)->Buddy(), Control<QLineEdit>(page, kTimeout));
    EXPECT_EQ(List()->objectName(), "resourcesList");
    EXPECT_EQ(List()->selectionMode(), QAbstractItemView::SingleSelection);

    // What is visible: the controls with ids, and the captions of the dialog's texts and boxes.
    const std::set<int> ids = {kProtocol, kProtocolIcon, kShortName, kSuggestedPort, kFromHost, kFromIcon,
                               kFromPort, kFromSpin,     kToServer,  kToIcon,        kToPort,   kToSpin,
                               kTimeout,  kTimeoutSpin,  kAdd,       kTakeBack,      kList};
    const std::multiset<QString> captions = {
        "Protocol:",           "Port:", "From:", "Port:", "To:", "Port:", "Settings:", "Timeout (seconds):",
        "Available Resources:"};
    const ShownControls shown = Shown(page);
    EXPECT_THAT(shown.withoutId, ::testing::IsEmpty());
    EXPECT_EQ(shown.ids, ids);
    EXPECT_EQ(shown.captions, captions);
}

TEST_F(ResourcesPageTest, FirstActivation) {
    platform::ScopedLibraryDirectory none(m_noLibraries.Path().string());
    OpenResources();
    // Entries 0 to 16. Kind 17 exists in stored records but is not offered, which
    // ACuSeeMeRowKeepsItsKindThroughTheEditor relies on.
    EXPECT_EQ(Selector()->count(), 17);
    EXPECT_EQ(Selector()->itemText(0), "WWW Browser Proxy ((S)HTTP/FTP)");
    EXPECT_EQ(Selector()->itemText(13), "Simple UDP Bridge Proxy");
    EXPECT_EQ(Selector()->itemText(16), "MSN Proxy");
    EXPECT_EQ(Selector()->currentText(), "WWW Browser Proxy ((S)HTTP/FTP)");
    EXPECT_EQ(Text(kShortName), "(S)HTTP/FTP");
    EXPECT_EQ(Text(kSuggestedPort), "8080");
    EXPECT_EQ(IconOf(kProtocolIcon), 0);
    EXPECT_EQ(Text(kToServer), "Any allowed");
    EXPECT_TRUE(Edit(kToServer)->isReadOnly());
    EXPECT_TRUE(Edit(kToPort)->isReadOnly());
    EXPECT_FALSE(Reachable(kToSpin)->isEnabled());
    EXPECT_EQ(Text(kToPort), "8080");
    EXPECT_EQ(IconOf(kToIcon), 0);
    EXPECT_EQ(Text(kFromPort), "");
    // Picture 9 is also what a port field shows for text that matches no known service, and an
    // empty field counts as such.
    EXPECT_EQ(IconOf(kFromIcon), 9);
    EXPECT_EQ(Text(kTimeout), "0");
    EXPECT_EQ(Text(kFromHost), "gateway.example");
    EXPECT_TRUE(Edit(kFromHost)->isReadOnly());
    // The To side is filled at once for this kind, so the empty From port is what holds the button
    // back.
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    EXPECT_FALSE(Button(kTakeBack)->isEnabled());
    EXPECT_TRUE(Button(kUrlFilter)->isHidden());

    auto* timeoutSpin = Control<admin::CUpDown>(m_sheet.get(), kTimeoutSpin);
    EXPECT_EQ(timeoutSpin->Minimum(), 0);
    EXPECT_EQ(timeoutSpin->Maximum(), 3600);
    for (int id : {kFromSpin, kToSpin}) {
        EXPECT_EQ(Control<admin::CUpDown>(m_sheet.get(), id)->Minimum(), 0);
        EXPECT_EQ(Control<admin::CUpDown>(m_sheet.get(), id)->Maximum(), 32767);
    }

    // The list: three columns sized by the width of "From Port", rows in text order.
    CResourceList* list = List();
    // Fatal, because the header and width checks below make no sense with another number of
    // columns.
    ASSERT_EQ(list->columnCount(), 3);
    EXPECT_EQ(list->headerItem()->text(0), "From Port");
    EXPECT_EQ(list->headerItem()->text(1), "To Server");
    EXPECT_EQ(list->headerItem()->text(2), "To Port");
    // Measured with the list's own font at run time, since text widths differ between machines. A
    // width of 60 pixels would give columns of 75, 125 and 75.
    int w = list->fontMetrics().horizontalAdvance("From Port");
    EXPECT_EQ(list->columnWidth(0), w + 15);
    EXPECT_EQ(list->columnWidth(1), 2 * w + 5);
    EXPECT_EQ(list->columnWidth(2), w + 15);
    EXPECT_THAT(FromPorts(), ElementsAre("1090", "2021", "7000", "8080"));
    // The fields of a row are From port, kind, server, To port and timeout. The ports are text,
    // which is why the list sorts "1090" before "2021" and would put "21" after both.
    EXPECT_EQ(list->RowAt(1), (store::ResourceList::Row{"2021", 1, "Any allowed", "21", 360}));
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());

    // Typing a From port enables ">" (the To side is already filled).
    Type(kFromPort, "9");
    EXPECT_TRUE(Button(kAdd)->isEnabled());
}

TEST_F(ResourcesPageTest, IconsFollowEveryKeystrokeOfAPortField) {
    OpenResources();
    SelectKind(9);
    QLineEdit* from = Edit(kFromPort);
    from->setFocus();
    // Kind 9 puts "0" in the field. Selecting it lets the first key replace it, so the text goes
    // from "2" to "25" and the picture is checked after each key, not just at the end.
    from->selectAll();
    QTest::keyClick(from, Qt::Key_2);
    EXPECT_EQ(IconOf(kFromIcon), 9);
    QTest::keyClick(from, Qt::Key_5);
    EXPECT_EQ(IconOf(kFromIcon), 2);
    Type(kFromPort, "SMTP");
    EXPECT_EQ(IconOf(kFromIcon), 2);
    Type(kToPort, "7648");
    EXPECT_EQ(IconOf(kToIcon), 17);
    Type(kToPort, "Telnet");
    EXPECT_EQ(IconOf(kToIcon), 4);
    // The picture is matched on the exact short name, so "Telnet" gives 4 while "telnet" falls
    // back to 9. The port lookup used when adding ignores case, so such a text may still be
    // accepted by the add button.
    Type(kToPort, "telnet");
    EXPECT_EQ(IconOf(kToIcon), 9);
}

TEST_F(ResourcesPageTest, FtpWithEmptyFieldsAddsThePortOfFtp) {
    OpenResources();
    SelectKind(1);
    EXPECT_EQ(Text(kFromPort), "FTP");
    EXPECT_EQ(Text(kToPort), "FTP");
    EXPECT_EQ(Text(kShortName), "FTP");
    EXPECT_EQ(Text(kSuggestedPort), "2021");
    EXPECT_EQ(Text(kTimeout), "360");
    EXPECT_EQ(Text(kToServer), "Any allowed");
    EXPECT_EQ(IconOf(kFromIcon), 1);
    EXPECT_EQ(IconOf(kProtocolIcon), 1);
    ASSERT_TRUE(Button(kAdd)->isEnabled());

    // The port is looked up the way the page does it. The assertion on "21" below guards the fixed
    // position in the list: "21" sorts after "2021" because '1' is greater than '0' in the second
    // place.
    std::string ftp = std::to_string(*store::ResolvePort("FTP"));
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    ASSERT_EQ(ftp, "21");
    EXPECT_THAT(FromPorts(), ElementsAre("1090", "2021", "21", "7000", "8080")) << "text order";
    EXPECT_EQ(List()->RowAt(2), (store::ResourceList::Row{ftp, 1, "Any allowed", ftp, 360}));
    // A successful add empties the editor, the To server included, and the empty fields disable
    // the button again. A refused add leaves the fields as typed, as the tests of refusals check.
    EXPECT_EQ(Text(kFromPort), "");
    EXPECT_EQ(Text(kToServer), "");
    EXPECT_EQ(Text(kToPort), "");
    EXPECT_EQ(Text(kTimeout), "0");
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());
}

// The port fields of kinds 4 and 5 hold the short names "Telnet" and "NNTP"; the services
// database lists telnet and nntp, and the lookup ignores letter case as the platform's does.
TEST_F(ResourcesPageTest, TelnetAndNntpAreAddedWithTheirDefaults) {
    // An absent entry yields an empty optional, which differs from the number as well, so a
    // missing service and one with another port both skip the test.
    if (store::ResolvePort("telnet") != 23 || store::ResolvePort("nntp") != 119)
        GTEST_SKIP() << "this machine's services database has no telnet 23/tcp or nntp 119/tcp";
    OpenResources();
    SelectKind(4);
    EXPECT_EQ(Text(kFromPort), "Telnet");
    EXPECT_EQ(Text(kToPort), "Telnet");
    EXPECT_EQ(Text(kTimeout), "600");
    Click(kAdd);
    SelectKind(5);
    EXPECT_EQ(Text(kFromPort), "NNTP");
    EXPECT_EQ(Text(kToPort), "NNTP");
    EXPECT_EQ(Text(kTimeout), "900");
    // A fixed name, so the record stored for kind 5 carries its own text: 12 characters and the
    // closing zero give the length 13 (0D hex) below.
    Type(kToServer, "news.example");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // Compared character by character: "119" follows "1090" at the second place and "23" follows
    // "2021" there. The stored bytes checked below keep the same order.
    EXPECT_THAT(FromPorts(), ElementsAre("1090", "119", "2021", "23", "7000", "8080"));
    Click(kApply);
    const auto nntp = Hex("05 00 00 00 77 00 00 00 77 00 00 00 84 03 00 00 0D 00 00 00"
                          "6E 65 77 73 2E 65 78 61 6D 70 6C 65 00");
    const auto telnet = Hex("04 00 00 00 17 00 00 00 17 00 00 00 58 02 00 00 0C 00 00 00");
    const auto stored = Concat({Hex(kRealAudio), Hex(kAnyAllowed), nntp, Hex(kFtp), Hex(kAnyAllowed), telnet,
                                Hex(kAnyAllowed), Hex(kVdoLive), Hex(kAnyAllowed), Hex(kWww), Hex(kAnyAllowed)});
    EXPECT_EQ(GetValue("\\Resources", "Resources"), stored);
    EXPECT_EQ(GetValue("\\Resources", "Default Group"), stored);
}

TEST_F(ResourcesPageTest, TcpBridgeAfterAProxyKind) {
    OpenResources();
    SelectKind(9);
    // The text "Any allowed" of the previous kind must go and the field must open for typing, or
    // the bridge would be added with that text as its server.
    EXPECT_EQ(Text(kToServer), "");
    EXPECT_FALSE(Edit(kToServer)->isReadOnly());
    EXPECT_FALSE(Edit(kToPort)->isReadOnly());
    EXPECT_TRUE(Reachable(kToSpin)->isEnabled());
    EXPECT_EQ(Text(kShortName), "N/A");
    EXPECT_EQ(Text(kSuggestedPort), "0");
    EXPECT_EQ(Text(kTimeout), "300");
    EXPECT_EQ(Text(kFromPort), "0");
    EXPECT_EQ(Text(kToPort), "0");
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    // The ports hold "0", which counts as filled, so the server decides: one character is too few,
    // two are enough. Clearing the From port afterwards shows that both conditions are needed.
    Type(kToServer, "h");
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    Type(kToServer, "ho");
    EXPECT_TRUE(Button(kAdd)->isEnabled());
    Edit(kFromPort)->clear();
    EXPECT_FALSE(Button(kAdd)->isEnabled());
}

// A count of bytes would reach the required two with a single accented letter, and a count made
// after conversion to the store's character set could go wrong for a letter that set lacks.
TEST_F(ResourcesPageTest, TheToServerCountsCharactersNotBytes) {
    OpenResources();
    SelectKind(9);
    Edit(kToServer)->setText(QString::fromUtf8("\u00E9")); // two bytes in UTF-8, one character
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    Edit(kToServer)->setText(QString::fromUtf8("\u00E9t"));
    EXPECT_TRUE(Button(kAdd)->isEnabled());
    Edit(kToServer)->setText(QString::fromUtf8("\u03A9")); // no place in the store, still one character
    EXPECT_FALSE(Button(kAdd)->isEnabled());
    Edit(kToServer)->setText(QString::fromUtf8("\u03A9\u03A9"));
    EXPECT_TRUE(Button(kAdd)->isEnabled());
}

TEST_F(ResourcesPageTest, TheRowStillSelectedEnablesTakeBackWhenClickedAgain) {
    OpenResources();
    const int resources = m_sheet->ActiveIndex();
    ClickRow(1);
    EXPECT_TRUE(Button(kTakeBack)->isEnabled());
    // Leaving and returning disables the button while the row stays selected. Clicking that row
    // changes no selection, so a page that listened to selection changes alone would leave the
    // button disabled.
    ClickTab(0);
    ClickTab(resources);
    ASSERT_EQ(List()->SelectedRow(), 1) << "the list keeps its selection";
    EXPECT_FALSE(Button(kTakeBack)->isEnabled()) << "every activation disables it";
    ClickRow(1);
    EXPECT_TRUE(Button(kTakeBack)->isEnabled());
    Click(kTakeBack);
    EXPECT_EQ(Text(kFromPort), "2021");
}

TEST_F(ResourcesPageTest, KindsTheTableLeavesOpen) {
    OpenResources();
    SelectKind(13); // no values of its own: shown as the bridge it is
    EXPECT_EQ(Text(kShortName), "N/A");
    EXPECT_EQ(Text(kSuggestedPort), "0");
    EXPECT_EQ(Text(kTimeout), "300");
    EXPECT_EQ(IconOf(kProtocolIcon), 13);
    EXPECT_FALSE(Edit(kToServer)->isReadOnly());
    Type(kToServer, "relay host");
    Type(kFromPort, "4000");
    Type(kToPort, "4001");
    Click(kAdd); // a space is no fault for kind 13
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // Row 2, because "4000" sorts between "2021" and "7000". The server keeps its space, which
    // AServerNameWithASpaceIsRefusedForSmtp shows to be an error for kind 2.
    EXPECT_EQ(List()->RowAt(2), (store::ResourceList::Row{"4000", 13, "relay host", "4001", 300}));
}

TEST_F(ResourcesPageTest, AServerNameWithASpaceIsRefusedForSmtp) {
    OpenResources();
    SelectKind(2);
    EXPECT_EQ(Text(kFromPort), "SMTP");
    Type(kToServer, "mail server");
    // A free port, so the space in the server name is the one thing left to refuse.
    Type(kFromPort, "2525");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("You must supply a valid server name."));
    EXPECT_EQ(m_presenter.messages[0].title, "Norvo Gateway Server");
    EXPECT_EQ(List()->RowCount(), 4);
    EXPECT_EQ(Text(kToServer), "mail server");
    EXPECT_EQ(Text(kFromPort), "2525");
    EXPECT_FALSE(Button(kApply)->isEnabled());
}

TEST_F(ResourcesPageTest, RefusedPortsNameTheTypedText) {
    OpenResources();
    SelectKind(9);
    Type(kToServer, "host");
    // Ports are compared as numbers, so "08080" collides with the default row 8080 although the
    // texts differ. The message must still quote what was typed.
    Type(kFromPort, "08080");
    Type(kToPort, "8080");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The port 08080 is already in use. Please choose a diferent port."));
    m_presenter.messages.clear();

    Type(kFromPort, "no-such-service-name");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("The protocol no-such-service-name doesn't have an assigned number."));
    EXPECT_EQ(List()->RowCount(), 4);
    EXPECT_EQ(Text(kFromPort), "no-such-service-name");

    // The same To port as another row is fine.
    m_presenter.messages.clear();
    Type(kFromPort, "9999");
    // The default row 8080 already leads to port 80. From ports must be unique because the gateway
    // listens on them; To ports may repeat.
    Type(kToPort, "80");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    EXPECT_EQ(List()->RowCount(), 5);
}

TEST_F(ResourcesPageTest, TakingAFixedServerRowBackAndAddingItRestoresItExactly) {
    StoreResources(Hex(kSmtpRow));
    OpenResources();
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_FALSE(Button(kTakeBack)->isEnabled());
    ClickRow(0);
    EXPECT_TRUE(Button(kTakeBack)->isEnabled());
    Click(kTakeBack);
    EXPECT_EQ(Selector()->currentIndex(), 2);
    EXPECT_EQ(Text(kToServer), "mail.example.com");
    EXPECT_EQ(Text(kToPort), "25");
    // The row's own number comes back, not the "SMTP" that choosing this kind puts in the field.
    EXPECT_EQ(Text(kFromPort), "25");
    EXPECT_EQ(Text(kTimeout), "77");
    EXPECT_EQ(List()->RowCount(), 0);
    EXPECT_FALSE(Button(kTakeBack)->isEnabled());
    EXPECT_TRUE(Button(kApply)->isEnabled());

    // Added again with no edit in between, so a field lost or altered on the way through the
    // editor would show in the row or in the stored bytes.
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    ASSERT_EQ(List()->RowCount(), 1);
    EXPECT_EQ(List()->RowAt(0), (store::ResourceList::Row{"25", 2, "mail.example.com", "25", 77}));
    Click(kApply);
    EXPECT_EQ(GetValue("\\Resources", "Resources"), Hex(kSmtpRow));
    EXPECT_EQ(GetValue("\\Resources", "Default Group"), Hex(kSmtpRow));
}

// Server names are stored text (Windows-1252): shown and taken back as the user reads them, and a
// character the store cannot hold is refused by number with nothing added.
TEST_F(ResourcesPageTest, ServerNamesAreStoredAsWindows1252) {
    // {SMTP, 25 -> 25, 77 s, "caf\xE9"}
    StoreResources(Hex("02 00 00 00 19 00 00 00 19 00 00 00 4D 00 00 00 05 00 00 00 63 61 66 E9 00"));
    OpenResources();
    // The widget holds Unicode while the row below holds the stored bytes. Mixing the two would
    // show the accented letter as two characters or store two bytes for it.
    EXPECT_EQ(List()->topLevelItem(0)->text(1), QString::fromUtf8("caf\xC3\xA9"));
    EXPECT_EQ(List()->RowAt(0).host, "caf\xE9");
    ClickRow(0);
    Click(kTakeBack);
    EXPECT_EQ(Text(kToServer), QString::fromUtf8("caf\xC3\xA9"));
    Click(kAdd);
    Click(kApply);
    EXPECT_EQ(GetValue("\\Resources", "Resources"),
              Hex("02 00 00 00 19 00 00 00 19 00 00 00 4D 00 00 00 05 00 00 00 63 61 66 E9 00"));

    ClickRow(0);
    Click(kTakeBack);
    Control<QLineEdit>(m_sheet.get(), kToServer)->setText(QString::fromUtf8("\xCE\xA9mega"));
    Click(kAdd);
    ASSERT_EQ(m_presenter.Texts().size(), 1u);
    EXPECT_NE(m_presenter.Texts()[0].find("U+03A9"), std::string::npos) << m_presenter.Texts()[0];
    // The row was taken back before the refused add, so the list stays empty and the text remains
    // in the editor.
    EXPECT_EQ(List()->RowCount(), 0);
}

TEST_F(ResourcesPageTest, AnAnyServerRowComesBackWithItsOwnFromPort) {
    OpenResources();
    ClickRow(1); // 2021 -> 21, FTP proxy
    Click(kTakeBack);
    EXPECT_EQ(Selector()->currentIndex(), 1);
    EXPECT_EQ(Text(kToServer), "Any allowed");
    // For a row without a fixed server the To port returns as the kind's short name, while the
    // From port must be the row's 2021 and not the "FTP" that choosing the kind would fill in.
    EXPECT_EQ(Text(kToPort), "FTP");
    EXPECT_EQ(Text(kFromPort), "2021");
    EXPECT_EQ(Text(kTimeout), "360");
}

TEST_F(ResourcesPageTest, ACuSeeMeRowKeepsItsKindThroughTheEditor) {
    StoreResources(Hex(kCuSeeMeRow));
    OpenResources();
    EXPECT_EQ(List()->RowAt(0).icon, 17);
    ClickRow(0);
    Click(kTakeBack);
    // With no selector entry to read it from, the page has to remember the kind of the row taken
    // back; the add below must store 17 again. The ports 7648 and 7649 differ, so swapping them
    // would be noticed.
    EXPECT_EQ(Selector()->currentIndex(), -1) << "the selector does not offer kind 17";
    EXPECT_EQ(Text(kShortName), "CU-SeeMe Proxy");
    EXPECT_EQ(Text(kSuggestedPort), "7648");
    EXPECT_EQ(IconOf(kProtocolIcon), 17);
    EXPECT_EQ(Text(kToServer), "cu.example.com");
    EXPECT_EQ(Text(kToPort), "7649");
    EXPECT_EQ(Text(kFromPort), "7648");
    EXPECT_EQ(Text(kTimeout), "120");
    Click(kAdd);
    Click(kApply);
    EXPECT_EQ(GetValue("\\Resources", "Resources"), Hex(kCuSeeMeRow));

    // Choosing a kind ends it: a row added then has the chosen kind.
    ClickRow(0);
    Click(kTakeBack);
    // The remembered kind must give way to the new choice, otherwise the added row would still
    // carry 17.
    SelectKind(9);
    Type(kFromPort, "7648");
    Click(kAdd);
    EXPECT_EQ(List()->RowAt(0).icon, 9);
}

TEST_F(ResourcesPageTest, ApplyRewritesBothValuesInTheListsOrder) {
    OpenSheet(); // the first run stores the defaults as loaded: 8080, 2021, 1090, 7000
    CloseSheet();
    EXPECT_EQ(GetValue("\\Resources", "Resources"),
              Concat({Hex(kWww), Hex(kAnyAllowed), Hex(kFtp), Hex(kAnyAllowed), Hex(kRealAudio), Hex(kAnyAllowed),
                      Hex(kVdoLive), Hex(kAnyAllowed)}));
    OpenResources();
    // Nothing was edited. OK alone must save the page and so turn the first-run order 8080, 2021,
    // 1090, 7000 into the list's order.
    Click(kOk);
    EXPECT_EQ(GetValue("\\Resources", "Resources"), SortedDefaults());
    EXPECT_EQ(GetValue("\\Resources", "Default Group"), SortedDefaults());
    EXPECT_THAT(ValueNames("\\Resources"), ::testing::IsSupersetOf({"Default Group", "Resources"}));
}

TEST_F(ResourcesPageTest, ATimeoutThatIsNoNumberKeepsTheUserOnThePage) {
    OpenResources();
    int resources = m_sheet->ActiveIndex();
    Type(kTimeout, "abc");
    // Leaving the page checks its fields. The refused text keeps the tab from changing, and a
    // number lets the next click through.
    ClickTab(0);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("Please enter an integer."));
    EXPECT_EQ(m_sheet->ActiveIndex(), resources);
    Type(kTimeout, "45");
    ClickTab(0);
    EXPECT_EQ(m_sheet->ActiveIndex(), 0);
    // Coming back shows what the fields held when the page was left.
    ClickTab(resources);
    EXPECT_EQ(Text(kTimeout), "45");
}

TEST_F(ResourcesPageTest, TheSpinsStepTheirFields) {
    OpenResources();
    SelectKind(2);
    auto* spin = Control<admin::CUpDown>(m_sheet.get(), kFromSpin);
    // Choosing kind 2 left "SMTP" in the field. Text that is no number is taken as 0, so one step
    // up gives 1.
    QTest::mouseClick(spin->UpArrow(), Qt::LeftButton);
    EXPECT_EQ(Text(kFromPort), "1") << "a service name counts as the bottom of the range";
    Type(kFromPort, "32767");
    // At either end of the range a step changes nothing: 32767 stays here and the timeout stays at
    // 0 below. The Up key typed in the field steps it just as the arrow does.
    QTest::mouseClick(spin->UpArrow(), Qt::LeftButton);
    EXPECT_EQ(Text(kFromPort), "32767");
    Type(kTimeout, "0");
    QTest::mouseClick(Control<admin::CUpDown>(m_sheet.get(), kTimeoutSpin)->DownArrow(), Qt::LeftButton);
    EXPECT_EQ(Text(kTimeout), "0");
    QTest::keyClick(Edit(kTimeout), Qt::Key_Up);
    EXPECT_EQ(Text(kTimeout), "1");
}

TEST_F(ResourcesPageTest, AResourceThatWouldPassTheStoredSizeIsRefused) {
    // 186 records of 22 bytes: 4092 of the 4096 bytes the gateway reads.
    std::vector<std::uint8_t> full;
    for (int port = 1; port <= 186; ++port) {
        // A head of 20 bytes and the text "h" with its closing zero. Only the low byte of the From
        // port is filled in, which is enough because 186 is below 256.
        auto row = Hex("09 00 00 00 00 00 00 00 01 00 00 00 2C 01 00 00 02 00 00 00 68 00");
        row[4] = static_cast<std::uint8_t>(port & 0xFF);
        full.insert(full.end(), row.begin(), row.end());
    }
    ASSERT_EQ(full.size(), 4092u);
    StoreResources(full);
    OpenResources();
    ASSERT_EQ(List()->RowCount(), 186);
    SelectKind(9);
    // This record would take 20 + 3 = 23 bytes, and 4092 + 23 = 4115 passes 4096. The port 5000 is
    // free, so the size is the reason for the refusal.
    Type(kToServer, "ho");
    Type(kFromPort, "5000");
    Type(kToPort, "5001");
    Click(kAdd);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre(std::string(resources::kResourceListFull)));
    EXPECT_EQ(List()->RowCount(), 186);
    EXPECT_EQ(Text(kFromPort), "5000");
    // A refused add must not block or shorten the save: the 186 rows are still written in full.
    Click(kOk);
    EXPECT_EQ(GetValue("\\Resources", "Resources")->size(), 4092u);
}

// The URL filter plug-in: the sample built beside the tests, a copy without its export, and none.

TEST_F(ResourcesPageTest, WithoutThePluginItsButtonIsNeverShown) {
    platform::ScopedLibraryDirectory none(m_noLibraries.Path().string());
    OpenResources();
    EXPECT_FALSE(admin::CResources::PluginPresent());
    // Begins by leaving kind 0, then returns to it twice, since that is the kind for which the
    // button would appear if a plug-in were found.
    for (int kind : {1, 0, 9, 0}) {
        SelectKind(kind);
        EXPECT_FALSE(Button(kUrlFilter)->isVisible()) << kind;
        EXPECT_FALSE(Button(kUrlFilter)->isEnabled()) << kind;
    }
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
}

TEST_F(ResourcesPageTest, WithThePluginItsButtonShowsOnlyForTheWwwProxy) {
    platform::ScopedLibraryDirectory sample(testing_support::BinDir());
    OpenResources();
    ASSERT_TRUE(admin::CResources::PluginPresent()) << "libtyrsieve.so in " << testing_support::BinDir();
    EXPECT_TRUE(Button(kUrlFilter)->isVisible());
    EXPECT_TRUE(Button(kUrlFilter)->isEnabled());
    EXPECT_EQ(admin::CaptionText(Button(kUrlFilter)->text()), "UrlSieve...");
    SelectKind(1);
    EXPECT_FALSE(Button(kUrlFilter)->isVisible());
    EXPECT_EQ(admin::CaptionText(Button(kUrlFilter)->text()), "Properties...");
    SelectKind(0);
    EXPECT_TRUE(Button(kUrlFilter)->isVisible());
    EXPECT_EQ(admin::CaptionText(Button(kUrlFilter)->text()), "UrlSieve...");
}

TEST_F(ResourcesPageTest, ThePluginKeepsItsListUnderTheKeyItIsGiven) {
    platform::ScopedLibraryDirectory sample(testing_support::BinDir());
    // The plug-in keeps a store of its own, opened where NORVO_REGISTRY says.
    service_test::ScopedEnv store("NORVO_REGISTRY", m_dir.File("registry.db"));
    OpenResources();
    bool dialogSeen = false;
    // Queued before the click, because the click does not return while the modal dialog is open.
    // The timer fires inside the dialog's own event loop, where the lambda fills in the list and
    // closes it.
    QTimer::singleShot(0, [&dialogSeen] {
        QWidget* dialog = QApplication::activeModalWidget();
        // If another window or none is active, the lambda does nothing and dialogSeen stays false,
        // which the check after the click reports.
        if (dialog == nullptr || dialog->objectName() != "sieveDialog")
            return;
        dialogSeen = true;
        auto* pattern = dialog->findChild<QLineEdit*>("sievePattern");
        for (const char* text : {"*.ads.example", "tracker.example.net"}) {
            pattern->setText(text);
            QTest::mouseClick(dialog->findChild<QPushButton*>("sieveAdd"), Qt::LeftButton);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>("sieveOk"), Qt::LeftButton);
    });
    Click(kUrlFilter);
    EXPECT_TRUE(dialogSeen);
    EXPECT_THAT(m_presenter.Texts(), IsEmpty());
    // The two patterns are stored as one text, in the order they were added and joined by a
    // semicolon.
    EXPECT_EQ(GetValue("\\UrlSieve", "BlockedHosts"), Sz("*.ads.example;tracker.example.net"));
}

TEST_F(ResourcesPageTest, APluginThatWillNotLoadOrLacksItsExportIsReported) {
    {
        platform::ScopedLibraryDirectory incomplete(testing_support::BinDir() + "/plugin-tests/incomplete");
        OpenResources();
        // The button depends on the plug-in being found, not on its export; the missing export
        // comes to light at the click.
        ASSERT_TRUE(Button(kUrlFilter)->isVisible());
        Click(kUrlFilter);
        EXPECT_THAT(m_presenter.Texts(), ElementsAre("UrlSieve Plugin failed to initialize correctly."));
    }
    // Gone between the page's activation and the click.
    m_presenter.messages.clear();
    // The sheet is still open with its button shown, so this click meets a library that has
    // disappeared. The message differs from the one above, which tells a failed load from a failed
    // start.
    platform::ScopedLibraryDirectory none(m_noLibraries.Path().string());
    Click(kUrlFilter);
    EXPECT_THAT(m_presenter.Texts(), ElementsAre("UrlSieve Plugin failed to load!"));
    EXPECT_EQ(m_presenter.messages[0].title, "Norvo Gateway Server");
    EXPECT_EQ(m_presenter.messages[0].buttons, platform::Buttons::Ok);
}

TEST(ProtocolIconStrip, NineteenImagesWithTheMaskColourClear) {
    // Pictures linked in from a library have to be registered before their path can be opened, so
    // this call must come before the strip is read.
    admin::ProtocolIcons(); // makes the library's pictures available
    QImage strip(QStringLiteral(":/bitmaps/130.png"));
    // 19 pictures of 16 pixels side by side: 19 * 16 = 304.
    ASSERT_EQ(strip.size(), QSize(304, 16));
    EXPECT_EQ(strip.pixel(0, 0) & 0xFFFFFF, 0x800080u) << "the corners are the mask colour";
    std::set<QByteArray> distinct;
    for (int i = 0; i < 19; ++i) {
        QImage glyph = admin::ProtocolIconPixmap(i).toImage();
        ASSERT_EQ(glyph.size(), QSize(16, 16)) << i;
        EXPECT_EQ(qAlpha(glyph.pixel(0, 15)), 0) << i;
        // QByteArray copies the pixels here, which is needed because the image they belong to is
        // gone at the end of the pass. Equal pictures would collapse in the set and lower the
        // count checked below.
        distinct.insert(QByteArray(reinterpret_cast<const char*>(glyph.constBits()), glyph.sizeInBytes()));
    }
    EXPECT_EQ(distinct.size(), 19u) << "one glyph per kind";
    // Pictures are numbered 0 to 18, so 19 is the first index past the strip and must give a null
    // pixmap instead of an empty glyph.
    EXPECT_TRUE(admin::ProtocolIconPixmap(19).isNull());
}

} // namespace
} // namespace admin_test
