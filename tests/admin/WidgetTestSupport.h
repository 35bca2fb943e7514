#pragma once
// Helpers of the widget tests: the sheet under test, controls found by their dialog id, tab
// clicks, and doubles that put the gateway into each state.

#include "admin/Accessibility.h"
#include "admin/CAdminPage.h"
#include "admin/CAdminSheet.h"
#include "platform/Clock.h"
#include "platform/ProcessLauncher.h"
#include "platform/RunningMarker.h"
#include "platform/ServiceManager.h"
#include "platform/SystemInfo.h"
#include "service/FirstTimeSetup.h"
#include "tests/admin/AdminTestSupport.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTabBar>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace admin_test {

/// The child of `root` whose `controlId` is `id` (the first one, in creation order), or null.
template <class Widget = QWidget> Widget* FindControl(QWidget* root, int id) {
    for (Widget* w : root->findChildren<Widget*>()) {
        if (w->property("controlId").toInt() == id)
            return w;
    }
    return nullptr;
}

/// The child of `root` whose `controlId` is `id` (the first one, in creation order).
template <class Widget = QWidget> Widget* Control(QWidget* root, int id) {
    Widget* w = FindControl<Widget>(root, id);
    if (w == nullptr)
        ADD_FAILURE() << "no control " << id;
    return w;
}

/// What a page shows: the ids of its shown controls, the captions of its shown texts and boxes that
/// belong to no control with an id, and the names of shown input controls that carry no id.
struct ShownControls {
    std::set<int> ids;
    std::multiset<QString> captions;
    std::vector<std::string> withoutId;
};

inline ShownControls Shown(QWidget* page) {
    ShownControls shown;
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!w->isVisible())
            continue;
        QWidget* owner = w;
        while (owner != page && !owner->property("controlId").isValid())
            owner = owner->parentWidget();
        if (owner != page) {
            if (owner == w)
                shown.ids.insert(w->property("controlId").toInt());
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w))
            shown.captions.insert(admin::CaptionText(label->text()));
        else if (auto* box = qobject_cast<QGroupBox*>(w))
            shown.captions.insert(admin::CaptionText(box->title()));
        else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w))
            shown.withoutId.push_back(w->objectName().toStdString());
    }
    return shown;
}

/// One control of a dialog's table: its id, its class and, for a button, its caption.
struct ExpectedControl {
    int id;
    const char* kind;
    const char* caption;
};

/// Checks that `page` holds every control of `table` with its class, caption (its mnemonic aside) and an objectName
/// beginning with `prefix`; that no other control carries an id; and that no input control without
/// an id is shown.
inline void ExpectDialogControls(QWidget* page, std::initializer_list<ExpectedControl> table, const QString& prefix) {
    std::set<int> ids;
    for (const ExpectedControl& e : table) {
        QWidget* w = Control(page, e.id);
        if (w == nullptr)
            continue;
        EXPECT_STREQ(w->metaObject()->className(), e.kind) << e.id;
        if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            EXPECT_EQ(admin::CaptionText(button->text()), e.caption) << e.id;
        }
        EXPECT_TRUE(w->objectName().startsWith(prefix)) << e.id;
        ids.insert(e.id);
    }
    for (QWidget* w : page->findChildren<QWidget*>()) {
        // Braces: the test macros are an if-else of their own.
        if (w->property("controlId").isValid()) {
            EXPECT_TRUE(ids.count(w->property("controlId").toInt())) << w->objectName().toStdString();
        } else if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) {
            EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
        }
    }
}

class SheetTest : public AdminTest {
protected:
    void TearDown() override { m_sheet.reset(); }

    /// Builds a sheet and shows it, as the modal run does.
    admin::CAdminSheet& OpenSheet() {
        m_sheet = std::make_unique<admin::CAdminSheet>();
        m_sheet->show();
        return *m_sheet;
    }
    void CloseSheet() { m_sheet.reset(); }

    QTabBar* Tabs() { return m_sheet->findChild<QTabBar*>("sheetTabs"); }
    /// The tab index of the page with dialog id `dialogId`.
    int PageIndex(int dialogId) {
        for (int i = 0; i < m_sheet->PageCount(); ++i) {
            if (m_sheet->Page(i)->DialogId() == dialogId)
                return i;
        }
        ADD_FAILURE() << "no page " << dialogId;
        return 0;
    }
    void ClickTab(int index) {
        QTabBar* tabs = Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    /// The control `id` as the user reaches it: on the page shown (ids repeat from one dialog to
    /// the next), else on the sheet itself (OK, Cancel, Apply).
    template <class Widget = QWidget> Widget* Reachable(int id) {
        if (QWidget* page = m_sheet->ActivePage()) {
            if (Widget* w = FindControl<Widget>(page, id))
                return w;
        }
        return Control<Widget>(m_sheet.get(), id);
    }
    void Click(int id) {
        QAbstractButton* button = Reachable<QAbstractButton>(id);
        // A check box or radio button reacts on its box and text only, not on the whole width a wide
        // page gives it.
        if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QAbstractButton* Button(int id) { return Reachable<QAbstractButton>(id); }
    QLineEdit* Edit(int id) { return Reachable<QLineEdit>(id); }
    /// Replaces a field's text by typing over it, key by key (the first key replaces the whole text).
    void Type(int id, const QString& text) {
        QLineEdit* edit = Edit(id);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
    }

    /// The gateway as this platform sees it: running while its marker is held.
    void GatewayRuns(bool running) { m_markers.gatewayHolds = running; }
    /// Starting succeeds and the gateway then holds its marker.
    void StartSucceeds() {
        m_launcher.onStart = [this] { m_markers.gatewayHolds = true; };
    }

    std::unique_ptr<admin::CAdminSheet> m_sheet;
    service_test::FakeClock m_clock;
    service_test::FakeMarkerSpace m_markers;
    service_test::FakeLauncher m_launcher;
    platform::ScopedClock m_scopedClock{m_clock};
    platform::ScopedMarkerSpace m_scopedMarkers{m_markers};
    platform::ScopedProcessLauncher m_scopedLauncher{m_launcher};
};

/// The NT paths: the gateway is a service of a scripted service control manager.
class NtSheetTest : public SheetTest {
protected:
    /// Installed before the doubles report NT, so that opening the sheet finds its settings
    /// (first-run setup on NT would register a service with the scripted manager).
    bool Install() {
        admin::SheetSettings settings;
        EXPECT_EQ(service::InstallConfiguration(settings.SetupPages()), 0);
        m_presenter.messages.clear();
        return true;
    }

    bool m_installed = Install();
    service_test::FakeSystemInfo m_nt{platform::VER_PLATFORM_WIN32_NT};
    platform::ScopedSystemInfo m_scopedNt{m_nt};
    service_test::FakeServiceManager m_scm{m_clock};
    platform::ScopedServiceManager m_scopedScm{m_scm};
};

} // namespace admin_test
