// sheet_apply_probe STORE: opens the administration sheet on STORE as a double-click does, off
// screen, every message printed to stderr as "TITLE: TEXT" (and answered with its default button).
// It ticks "Perform Timestamp Checking", then presses Apply, OK and Cancel, printing after each
// press whether the sheet is still open ("Apply: open"). Exit 1 when the store cannot be opened.

#include "admin/CAdminSheet.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <cstdio>

namespace {

/// Only the sheet's messages on stderr: Qt's own notes (a missing runtime folder) are not its.
void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

void Press(admin::CAdminSheet& sheet, int id) {
    for (QAbstractButton* button : sheet.findChildren<QAbstractButton*>()) {
        if (button->property("controlId").toInt() == id && button->isVisible()) {
            button->click();
            return;
        }
    }
    std::fprintf(stderr, "sheet_apply_probe: no button %d\n", id);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sheet_apply_probe STORE\n");
        return 2;
    }
    platform::SetRegistryPath(argv[1]);
    if (std::string error = platform::RegistryOpenError(); !error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQt);
    QApplication application(argc, argv);
    platform::ConsolePresenter console;
    platform::ScopedPresenter presenter(console);

    admin::CAdminSheet sheet;
    sheet.show();
    QCoreApplication::processEvents();
    Press(sheet, 1004);
    for (auto [id, name] :
         {std::pair{admin::CAdminSheet::kIdApply, "Apply"}, std::pair{admin::CAdminSheet::kIdOk, "OK"},
          std::pair{admin::CAdminSheet::kIdCancel, "Cancel"}}) {
        Press(sheet, id);
        QCoreApplication::processEvents();
        std::printf("%s: %s\n", name, sheet.isVisible() ? "open" : "closed");
        std::fflush(stdout);
    }
    return 0;
}
