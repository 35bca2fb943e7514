#pragma once
// Helpers of the widget tests: the sheet under test, controls found by their dialog id, tab
// clicks, and doubles that put the gateway into each state.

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
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTabBar>
#include <memory>

namespace admin_test {

/// The child of `root` whose `controlId` is `id` (the first one, in creation order).
template <class Widget = QWidget> Widget* Control(QWidget* root, int id) {
    for (Widget* w : root->findChildren<Widget*>()) {
        if (w->property("controlId").toInt() == id)
            return w;
    }
    ADD_FAILURE() << "no control " << id;
    return nullptr;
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
    void ClickTab(int index) {
        QTabBar* tabs = Tabs();
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(index).center());
    }
    void Click(int id) {
        QAbstractButton* button = Control<QAbstractButton>(m_sheet.get(), id);
        // A check box reacts on its box and text only, not on the whole width a wide page gives it.
        if (qobject_cast<QCheckBox*>(button))
            QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        else
            QTest::mouseClick(button, Qt::LeftButton);
    }
    QAbstractButton* Button(int id) { return Control<QAbstractButton>(m_sheet.get(), id); }
    QLineEdit* Edit(int id) { return Control<QLineEdit>(m_sheet.get(), id); }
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
