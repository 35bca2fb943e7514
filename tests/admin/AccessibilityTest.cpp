// Every page as a keyboard and screen-reader user meets it, through Qt's own accessibility
// interface: each focusable control (and each arrow or clear button) has a name and a role, no two
// in one named group share a name, the mnemonics of a page are unique and leave the sheet's own
// alone, a label's mnemonic moves the focus to its field, and Tab visits the controls in reading
// order. One checker, one row per page.

#include "admin/Accessibility.h"

#include "admin/pages/CResourceList.h"
#include "cache/browser/CCacheBrowser.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeView>
#include <cstdio>
#include <map>

namespace admin_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int kApply = 0x3021;

// What a screen reader hears of a widget. A combo box is named by its current item on this
// platform; its label reaches the reader through the labelled-by relation.
QString AccessibleName(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    if (face == nullptr)
        return {};
    if (qobject_cast<QComboBox*>(w)) {
        const auto labels = face->relations(QAccessible::Label);
        return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
    }
    return face->text(QAccessible::Name);
}

// The text a reader can read out of a field, or none when the field offers no text.
std::optional<QString> ReadableText(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    QAccessibleTextInterface* text = face ? face->textInterface() : nullptr;
    if (text == nullptr)
        return std::nullopt;
    return text->text(0, text->characterCount());
}

QAccessible::Role AccessibleRole(QWidget* w) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(w);
    return face ? face->role() : QAccessible::NoRole;
}

// The named group a screen reader announces around a control: its nearest group box with a
// title, else the page.
QWidget* NamedGroup(QWidget* w, QWidget* page) {
    for (QWidget* p = w->parentWidget(); p != nullptr && p != page; p = p->parentWidget()) {
        if (auto* box = qobject_cast<QGroupBox*>(p); box && !box->title().isEmpty())
            return box;
    }
    return page;
}

// The caption of a widget that can carry a mnemonic, if it has one.
std::optional<QString> CaptionOf(QWidget* w) {
    if (auto* button = qobject_cast<QAbstractButton*>(w); button && !qobject_cast<QToolButton*>(w))
        return button->text();
    if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy() != nullptr)
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(w))
        return box->title();
    return std::nullopt;
}

// The control id a focus stands for: its own, or that of the control it is part of.
int ControlIdOf(QWidget* w) {
    for (; w != nullptr; w = w->parentWidget()) {
        if (w->property("controlId").isValid())
            return w->property("controlId").toInt();
    }
    return 0;
}

struct PageReport {
    int focusable = 0;
    int unnamed = 0;
    int shared = 0;
    std::vector<std::string> faults;
};

class AccessibilityTest : public SheetTest {
protected:
    void ShowPage(int dialogId) {
        if (!m_sheet) {
            OpenSheet();
            m_sheet->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
        }
        ClickTab(PageIndex(dialogId));
        ASSERT_EQ(m_sheet->ActivePage()->DialogId(), dialogId);
    }

    /// Alt+`key` on the sheet. A button's mnemonic clicks it as a short press does: it comes back up,
    /// and is clicked, once its press has been shown.
    void PressMnemonic(char key) {
        QTest::keyClick(m_sheet.get(), key, Qt::AltModifier);
        for (QAbstractButton* button : m_sheet->findChildren<QAbstractButton*>()) {
            if (button->isDown())
                ASSERT_TRUE(QTest::qWaitFor([button] { return !button->isDown(); }, 5000));
        }
    }

    // The sheet's own mnemonics (Apply's), which no page may take.
    std::set<QChar> SheetMnemonics() {
        std::set<QChar> keys;
        for (QPushButton* b : m_sheet->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
            if (std::optional<QChar> key = admin::MnemonicOf(b->text()))
                keys.insert(*key);
        }
        return keys;
    }

    // Walks the shown page as a screen reader does and counts what it cannot name or tell apart.
    PageReport Check(QWidget* page) {
        PageReport report;
        std::map<std::pair<QWidget*, QString>, int> names;
        const std::set<QChar> reserved = SheetMnemonics();
        std::map<QChar, QString> mnemonics;
        for (QWidget* w : page->findChildren<QWidget*>()) {
            if (!w->isVisible())
                continue;
            const std::string what = w->objectName().toStdString() + " (" + w->metaObject()->className() + ")";
            const bool focusable = w->focusPolicy() != Qt::NoFocus;
            // Arrows and a field's clear button take no focus but are still read out.
            if (focusable || qobject_cast<QToolButton*>(w)) {
                const QString name = AccessibleName(w);
                report.focusable += focusable ? 1 : 0;
                if (name.trimmed().isEmpty()) {
                    report.unnamed += focusable ? 1 : 0;
                    report.faults.push_back("no name: " + what);
                } else if (++names[{NamedGroup(w, page), name}] == 2) {
                    report.faults.push_back("name shared: " + name.toStdString());
                }
                const QAccessible::Role role = AccessibleRole(w);
                if (role == QAccessible::NoRole || role == QAccessible::Client)
                    report.faults.push_back("no role: " + what);
                // A field reads out what it shows, read-only ones (the server name, the statistics) too.
                const auto* edit = qobject_cast<QLineEdit*>(w);
                const auto* area = qobject_cast<QPlainTextEdit*>(w);
                if ((edit && edit->echoMode() == QLineEdit::Normal) || area) {
                    if (ReadableText(w) != (edit ? edit->text() : area->toPlainText()))
                        report.faults.push_back("its text cannot be read: " + what);
                }
            }
            std::optional<QString> caption = CaptionOf(w);
            if (!caption || caption->isEmpty())
                continue;
            std::optional<QChar> key = admin::MnemonicOf(*caption);
            if (!key) {
                // Check boxes, radio buttons, push buttons and the labels of fields all have one.
                if (!qobject_cast<QGroupBox*>(w))
                    report.faults.push_back("no mnemonic: " + caption->toStdString());
                continue;
            }
            if (reserved.count(*key))
                report.faults.push_back("the sheet's mnemonic: " + caption->toStdString());
            if (auto [it, added] = mnemonics.emplace(*key, *caption); !added)
                report.faults.push_back("mnemonic shared: " + it->second.toStdString() + " / " +
                                        caption->toStdString());
            // A label's mnemonic moves the focus to its field.
            if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy()->isEnabled()) {
                QTest::keyClick(m_sheet.get(), key->toLower().toLatin1(), Qt::AltModifier);
                if (QApplication::focusWidget() != label->buddy())
                    report.faults.push_back("mnemonic does not reach the field: " + caption->toStdString());
            }
        }
        for (const auto& [where, count] : names)
            report.shared += count > 1 ? count : 0;
        return report;
    }

    // The control ids in the order Tab visits them, from the page's first control until the focus
    // leaves the page. Every control is enabled first, so that the order lists them all whatever
    // the page's rules leave enabled.
    std::vector<int> TabOrder(QWidget* page) {
        for (QWidget* w : page->findChildren<QWidget*>())
            w->setEnabled(true);
        Tabs()->setFocus(Qt::TabFocusReason);
        std::vector<int> order;
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QWidget* focus = QApplication::focusWidget();
            if (focus == nullptr || !page->isAncestorOf(focus)) {
                if (!order.empty())
                    break;
                continue; // the sheet's own controls before the page
            }
            order.push_back(ControlIdOf(focus));
        }
        return order;
    }
};

struct PageCase {
    int dialogId;
    std::vector<int> tabOrder;
};

// Each page: the ids in reading order (top to bottom, left to right, a field after its label; a
// page in two columns is read column by column). Tab stops once in a set of radio buttons, on the
// checked one (the arrows move between them); the cache display's find bar, once opened, follows
// the tree (its field and close button are parts of the display 2011).
const PageCase kPages[] = {
    {100, {1001, 1046, 1004, 1006, 1042}},
    {400, {4003, 2008, 4000, 4004}},
    {300, {3000, 3002, 3006, 3001, 1038, 3003, 3004, 1033}},
    {500, {5001, 5002, 5003, 5004, 5005, 5006, 5007, 5008, 5009, 5017, 5016, 5012}},
    {141, {1063, 1031, 1025, 2006, 1064, 1065, 1067, 1068, 1069, 1052, 1070, 1053, 1071}},
    {200, {2000, 2013, 2002, 2003, 2012, 2001, 2005, 2004, 101, 2011, 2011, 2008, 2009, 2010}},
    {700, {7006, 7000, 7001, 7002, 7003, 1035, 7012, 7015, 7016, 6006}},
};

TEST_F(AccessibilityTest, EveryPageIsNamedAndReachableInReadingOrder) {
    for (const PageCase& c : kPages) {
        SCOPED_TRACE(c.dialogId);
        ShowPage(c.dialogId);
        QWidget* page = m_sheet->ActivePage();
        if (c.dialogId == 200) {
            // The find bar with a text, so that its field, clear button and close button show.
            auto* browser = page->findChild<cache::CCacheBrowser*>();
            browser->OpenFindBar();
            browser->FindText()->setText(QStringLiteral("x"));
        }
        PageReport report = Check(page);
        std::printf("page %d: %d focusable, %d of them without a name, %d sharing a name\n", c.dialogId,
                    report.focusable, report.unnamed, report.shared);
        EXPECT_THAT(report.faults, IsEmpty());
        EXPECT_THAT(TabOrder(page), ElementsAreArray(c.tabOrder));
    }
}

// The marker against the system's texts: taken out for comparisons, put back into captions set at
// run time.
TEST(MnemonicTest, MarkerInAndOut) {
    struct Case {
        const char* marked;
        const char* caption;
        std::optional<QChar> key;
    };
    for (const Case& c : {Case{"&Start", "Start", QChar('S')}, Case{"Prop&erties...", "Properties...", QChar('E')},
                          Case{"&>", ">", QChar('>')}, Case{"Fish && &Chips", "Fish & Chips", QChar('C')},
                          Case{"No marker", "No marker", std::nullopt}, Case{"Trailing&", "Trailing&", std::nullopt}}) {
        EXPECT_EQ(admin::CaptionText(QString::fromUtf8(c.marked)), QString::fromUtf8(c.caption)) << c.marked;
        EXPECT_EQ(admin::MnemonicOf(QString::fromUtf8(c.marked)), c.key) << c.marked;
    }
    EXPECT_EQ(admin::WithMnemonic("Stop", 's'), "&Stop");
    EXPECT_EQ(admin::WithMnemonic("UrlSieve...", 'E'), "UrlSi&eve...");
    EXPECT_EQ(admin::WithMnemonic("R&D", 'D'), "R&&&D") << "a literal & stays one";
    EXPECT_EQ(admin::WithMnemonic("Test", 'x'), "Test") << "no such letter: no mnemonic";
}

// The lists whose buttons act on a selection, by keyboard alone: Tab or a mnemonic reaches them,
// the arrows select, and "<" (Alt+<) takes the selected line back.
TEST_F(AccessibilityTest, ListsWorkWithoutAMouse) {
    // Allowed Connections: two ranges added with ">" (Alt+>), one taken back.
    ShowPage(500);
    for (const char* range : {"10.0.0.1 10.0.0.9", "192.168.0.1 192.168.0.255"}) {
        const QStringList octets = QString::fromLatin1(range).split(QRegularExpression("[ .]"));
        for (int i = 0; i < 8; ++i)
            Type(5001 + i, octets[i]);
        PressMnemonic('>');
    }
    auto* ranges = Reachable<QListWidget>(5012);
    ASSERT_EQ(ranges->count(), 2);
    ranges->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ranges, Qt::Key_Down);
    QTest::keyClick(ranges, Qt::Key_Up);
    ASSERT_EQ(ranges->selectedItems().size(), 1);
    EXPECT_TRUE(Button(5016)->isEnabled());
    PressMnemonic('<');
    EXPECT_EQ(ranges->count(), 1);
    EXPECT_EQ(Edit(5001)->text(), "10");
    EXPECT_EQ(Edit(5008)->text(), "9");

    // Resources: the arrows select a row; shown again, the page leaves "<" off until the row is
    // chosen again, which Space does as a click does.
    ShowPage(700);
    auto* list = Reachable<admin::CResourceList>(6006);
    const int rows = list->RowCount();
    ASSERT_GE(rows, 2);
    PressMnemonic('s'); // "Available Re&sources:"
    ASSERT_EQ(QApplication::focusWidget(), list);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->SelectedRow(), 1);
    EXPECT_TRUE(Button(7016)->isEnabled());
    ShowPage(500);
    ShowPage(700);
    EXPECT_FALSE(Button(7016)->isEnabled());
    list->setFocus(Qt::TabFocusReason);
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_TRUE(Button(7016)->isEnabled());
    PressMnemonic('<');
    EXPECT_EQ(list->RowCount(), rows - 1);
}

// One task by keyboard alone: Ctrl+Tab to Logging, tick "Log connections to a file" with its
// mnemonic, type a folder into the field its label's mnemonic reaches, Apply with Alt+A.
TEST_F(AccessibilityTest, AWholeTaskByKeyboardAlone) {
    OpenSheet();
    m_sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
    while (m_sheet->ActivePage()->DialogId() != 141 && m_sheet->ActiveIndex() < m_sheet->PageCount() - 1)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    ASSERT_EQ(m_sheet->ActivePage()->DialogId(), 141);
    const bool wasTicked = Button(1063)->isChecked();
    PressMnemonic('l');
    EXPECT_NE(Button(1063)->isChecked(), wasTicked);
    if (!Button(1063)->isChecked())
        PressMnemonic('l');
    PressMnemonic('i');
    ASSERT_EQ(QApplication::focusWidget(), Edit(1025));
    const std::string folder = m_dir.File("keyboard-logs/");
    QTest::keyClick(Edit(1025), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(Edit(1025), QString::fromStdString(folder));
    PressMnemonic('a');
    EXPECT_EQ(GetValue("\\Logs", "Enable"), Dword(1));
    EXPECT_EQ(GetValue("\\Logs", "Dir"), Sz(folder));
    EXPECT_FALSE(Button(kApply)->isEnabled()) << "applied";
}

} // namespace
} // namespace admin_test
