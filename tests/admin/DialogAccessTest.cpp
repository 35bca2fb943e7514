// The sheet's boxes as a screen reader and a keyboard user meet them, through Qt's accessibility
// interface: message boxes, the notice, About and the busy box are announced with their role and
// text, every control in them is named, their buttons' mnemonics do not clash and work, and focus
// returns to the control that had it when they close. The boxes are the real ones (the Qt
// presenter's), closed by key presses from a timer.

#include "admin/CAboutDlg.h"
#include "admin/QtPresenter.h"
#include "admin/pages/CBusyBox.h"
#include "platform/SystemLibrary.h"
#include "resources/Strings.h"
#include "tests/admin/WidgetTestSupport.h"

#include <QtCore/QTimer>
#include <QtGui/QAccessible>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <functional>
#include <sys/stat.h>

namespace admin_test {
namespace {

using platform::Answer;
using platform::Buttons;

constexpr int kTest = 1033; // Internet Connection's "Test"

/// What a screen reader is told of a box when it opens.
struct Announced {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString description;
    QStringList unnamed; // class names of the box's parts that have no name
};

Announced Announce(QWidget* box) {
    Announced seen;
    QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
    if (a == nullptr)
        return seen;
    seen.role = a->role();
    seen.name = a->text(QAccessible::Name);
    seen.description = a->text(QAccessible::Description);
    std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
        for (int i = 0; i < node->childCount(); ++i) {
            QAccessibleInterface* child = node->child(i);
            if (child == nullptr || child->state().invisible)
                continue;
            // Layout panels without a widget of their own are no controls.
            if (child->role() != QAccessible::Grouping && child->text(QAccessible::Name).trimmed().isEmpty())
                seen.unnamed << (child->object() ? child->object()->metaObject()->className() : "?");
            visit(child);
        }
    };
    visit(a);
    return seen;
}

/// The shown buttons of a box by their mnemonic letter; a clash or a button without one fails.
std::map<QChar, QAbstractButton*> Mnemonics(QWidget* box) {
    std::map<QChar, QAbstractButton*> letters;
    for (QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
        if (!button->isVisible())
            continue;
        const QKeySequence key = QKeySequence::mnemonic(button->text());
        EXPECT_FALSE(key.isEmpty()) << button->text().toStdString();
        if (key.isEmpty())
            continue;
        const QChar letter = QChar(key[0].key());
        EXPECT_TRUE(letters.emplace(letter, button).second) << "clash on " << button->text().toStdString();
    }
    return letters;
}

/// Presses Alt and the mnemonic of the button whose caption, without its marker, is `caption`.
void PressMnemonic(QWidget* box, const QString& caption) {
    for (auto [letter, button] : Mnemonics(box)) {
        if (button->text().remove(QLatin1Char('&')) == caption) {
            QTest::keyClick(box, letter.toLatin1(), Qt::AltModifier);
            return;
        }
    }
    ADD_FAILURE() << "no button " << caption.toStdString();
}

/// Watches for modal boxes while a control's action runs: `onBox` is called once for each box shown,
/// on the window's thread (it closes the box, or lets it close by itself).
class BoxWatch : public QObject {
public:
    /// A modal window shown already (the sheet) is not one of them.
    explicit BoxWatch(std::function<void(QWidget*)> onBox) : m_onBox(std::move(onBox)) {
        m_seen.emplace_back(QApplication::activeModalWidget());
        connect(&m_timer, &QTimer::timeout, this, [this] {
            QWidget* box = QApplication::activeModalWidget();
            if (box == nullptr || !box->isVisible() || std::count(m_seen.begin(), m_seen.end(), box) > 0)
                return;
            m_seen.emplace_back(box);
            m_onBox(box);
        });
        m_timer.start(5);
    }

private:
    std::function<void(QWidget*)> m_onBox;
    QTimer m_timer;
    std::vector<QPointer<QWidget>> m_seen; // a box gone is null here, so a new one at its address counts
};

/// Whether the focus comes back to `control` once the window system has settled the windows'
/// activation after a box closed.
bool FocusReturnsTo(QWidget* control) {
    return QTest::qWaitFor([control] { return QApplication::focusWidget() == control; }, 2000);
}

class DialogAccessTest : public SheetTest {
protected:
    /// A window with a field that has the focus, for the boxes opened by the presenter itself.
    QLineEdit* FocusedField() {
        m_window = std::make_unique<QWidget>();
        auto* field = new QLineEdit(m_window.get());
        new QVBoxLayout(m_window.get());
        m_window->layout()->addWidget(field);
        m_window->show();
        m_window->activateWindow();
        field->setFocus();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
        EXPECT_EQ(QApplication::focusWidget(), field);
        return field;
    }

    admin::QtPresenter m_qt;
    std::unique_ptr<QWidget> m_window;
};

TEST_F(DialogAccessTest, MessageBoxesAreAlertsWithTheirTextAndAnswerByMnemonic) {
    struct Case {
        Buttons buttons;
        platform::Icon icon;
        const char* press; // the button pressed by its mnemonic
        Answer answer;
    };
    const Case cases[] = {
        {Buttons::Ok, platform::Icon::Information, "OK", Answer::Ok},
        {Buttons::OkCancel, platform::Icon::Warning, "Cancel", Answer::Cancel},
        {Buttons::YesNo, platform::Icon::Question, "No", Answer::No},
        {Buttons::YesNoCancel, platform::Icon::Question, "Yes", Answer::Yes},
        {Buttons::RetryCancel, platform::Icon::Error, "Retry", Answer::Retry},
    };
    QLineEdit* field = FocusedField();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        Announced seen;
        BoxWatch watch([&](QWidget* box) {
            seen = Announce(box);
            PressMnemonic(box, c.press);
        });
        // Lines of the string table end with "\r"; the box shows them, and says them, as lines.
        EXPECT_EQ(m_qt.ShowMessage("Norvo Gateway Server", "First line.\rSecond line.", c.buttons, c.icon), c.answer);
        EXPECT_EQ(seen.role, QAccessible::AlertMessage);
        EXPECT_EQ(seen.name, "Norvo Gateway Server");
        EXPECT_EQ(seen.description, "First line.\nSecond line.");
        EXPECT_TRUE(seen.unnamed.isEmpty()) << seen.unnamed.join(", ").toStdString();
        EXPECT_TRUE(FocusReturnsTo(field));
    }
}

TEST_F(DialogAccessTest, TheNoticeIsADialogWithItsTextAndItsBoxTickedByMnemonic) {
    QLineEdit* field = FocusedField();
    for (bool offered : {true, false}) {
        SCOPED_TRACE(offered);
        Announced seen;
        QStringList buttons;
        BoxWatch watch([&](QWidget* box) {
            seen = Announce(box);
            for (const auto& [letter, button] : Mnemonics(box))
                buttons << button->text();
            if (offered)
                PressMnemonic(box, QString::fromUtf8(resources::kNeverDisplay.data()));
            PressMnemonic(box, "OK");
        });
        EXPECT_EQ(m_qt.ShowNotice("Norvo Gateway Server", "Restart the server.\r\rIt reads them then.", offered),
                  offered);
        EXPECT_EQ(seen.role, QAccessible::Dialog);
        EXPECT_EQ(seen.name, "Norvo Gateway Server");
        EXPECT_EQ(seen.description, "Restart the server.\n\nIt reads them then.");
        EXPECT_TRUE(seen.unnamed.isEmpty()) << seen.unnamed.join(", ").toStdString();
        EXPECT_EQ(buttons.size(), offered ? 2 : 1) << buttons.join(", ").toStdString();
        EXPECT_TRUE(FocusReturnsTo(field));
    }
}

// Opened from the system menu while a page's control has the focus, closed with Escape.
TEST_F(DialogAccessTest, TheAboutBoxIsADialogWithTheProductsTextAndGivesTheFocusBack) {
    OpenSheet();
    QAbstractButton* control = Button(1004); // General's "Perform Timestamp Checking"
    m_sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
    control->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), control);
    Announced seen;
    int buttons = 0;
    BoxWatch watch([&](QWidget* box) {
        seen = Announce(box);
        buttons = static_cast<int>(Mnemonics(box).size());
        QTest::keyClick(box, Qt::Key_Escape);
    });
    m_sheet->SystemMenu()->actions().at(1)->trigger();
    EXPECT_EQ(seen.role, QAccessible::Dialog);
    EXPECT_EQ(seen.name, "About Norvo Gateway Server 3.0");
    EXPECT_TRUE(seen.description.contains("Version 3.1")) << seen.description.toStdString();
    EXPECT_TRUE(seen.unnamed.isEmpty()) << seen.unnamed.join(", ").toStdString();
    EXPECT_EQ(buttons, 2); // OK and "Go to Norvo..."
    EXPECT_TRUE(FocusReturnsTo(control));
}

/// The Internet Connection page with the dial-up stand-in, one phone book entry and a dial command
/// of the test's own.
class DialBoxTest : public DialogAccessTest {
protected:
    DialBoxTest() {
        std::ofstream(m_dir.File("phonebook")) << "My ISP\n";
        admin::SheetSettings settings;
        EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        PutSz("\\RAS", "RASConnName", "My ISP");
        PutDword("\\RAS", "RASActive", 1);
        m_presenter.messages.clear();
    }
    /// The dial command ends with `status`; with `wait`, dialing waits until it is hung up.
    void DialCommand(int status, bool wait) {
        const std::string path = m_dir.File("dial.sh");
        std::ofstream(path) << "#!/bin/sh\n"
                            << (wait ? "[ \"$1\" = dial ] && exec sleep 60\n" : "") << "exit " << status << "\n";
        chmod(path.c_str(), 0700);
        m_dial.emplace("NORVO_DIAL", path);
    }
    /// The page shown and its Test button with the focus, as the keyboard user leaves it.
    QAbstractButton* FocusOnTest() {
        OpenSheet();
        ClickTab(PageIndex(300));
        m_sheet->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(m_sheet.get()));
        QAbstractButton* test = Button(kTest);
        test->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), test);
        return test;
    }

    platform::ScopedLibraryDirectory m_libraries{testing_support::BinDir()};
    service_test::ScopedEnv m_phonebook{"NORVO_PHONEBOOK", m_dir.File("phonebook")};
    std::optional<service_test::ScopedEnv> m_dial;
};

// The busy box is a dialog that says what runs; Cancel by its mnemonic changes what it says.
TEST_F(DialBoxTest, TheBusyBoxSaysWhatRunsAndGivesTheFocusBack) {
    DialCommand(0, true);
    QAbstractButton* test = FocusOnTest();
    Announced seen;
    QString afterCancel;
    BoxWatch watch([&](QWidget* box) {
        seen = Announce(box);
        PressMnemonic(box, "Cancel"); // a mnemonic clicks a moment later, as a click would look
        QPointer<QWidget> shown(box);
        auto said = [&] { return QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Description); };
        QTest::qWaitFor([&] { return !shown || said() != seen.description; }, 2000);
        if (shown)
            afterCancel = said();
    });
    Click(kTest);
    EXPECT_EQ(seen.role, QAccessible::Dialog);
    EXPECT_EQ(seen.name, "Norvo Gateway Server");
    EXPECT_EQ(seen.description, "Dialing...");
    EXPECT_TRUE(seen.unnamed.isEmpty()) << seen.unnamed.join(", ").toStdString();
    EXPECT_EQ(afterCancel, "Hanging up...");
    EXPECT_TRUE(FocusReturnsTo(test));
}

// A failed dial: its busy box, then the presenter's message box with the failure, closed with
// Enter; the focus is back on Test after both.
TEST_F(DialBoxTest, AFailedDialsMessageIsAnAlertAndGivesTheFocusBack) {
    DialCommand(1, false);
    QAbstractButton* test = FocusOnTest();
    platform::ScopedPresenter real(m_qt);
    std::vector<Announced> boxes;
    BoxWatch watch([&](QWidget* box) {
        boxes.push_back(Announce(box));
        if (qobject_cast<QMessageBox*>(box))
            QTest::keyClick(box, Qt::Key_Return);
    });
    Click(kTest);
    ASSERT_FALSE(boxes.empty());
    const Announced& message = boxes.back();
    EXPECT_EQ(message.role, QAccessible::AlertMessage);
    EXPECT_EQ(message.name, "Norvo Gateway Server");
    EXPECT_FALSE(message.description.isEmpty());
    EXPECT_TRUE(message.unnamed.isEmpty()) << message.unnamed.join(", ").toStdString();
    EXPECT_TRUE(FocusReturnsTo(test));
}

} // namespace
} // namespace admin_test
