// sheet_kill_probe STORE open|apply PAUSE_MS: the administration sheet on STORE, off screen, with
// every change to the store taking PAUSE_MS longer, so that a test can kill it part-way through
// its writes. Messages go to stderr as "TITLE: TEXT", answered with their default button.
//   open:  prints "opening", builds the sheet (on a store without the configuration, first-run
//          setup writes it), prints "opened" and ends.
//   apply: builds the sheet, shows every page, changes one setting on each, prints "ready" and
//          waits for a line on standard input (the test may change the store meanwhile, as a
//          script beside the sheet would), then prints "applying", presses Apply and prints
//          "applied" or "not applied".

#include "admin/CAdminPage.h"
#include "admin/CAdminSheet.h"
#include "cache/browser/CCacheBrowser.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "tests/admin/RegistryDoubles.h"

#include <QtWidgets/QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void QuietQt(QtMsgType, const QMessageLogContext&, const QString&) {}

void Say(const char* line) {
    std::printf("%s\n", line);
    std::fflush(stdout);
}

/// One setting of every page, changed as the user would change it on the page.
void ChangeEveryPage(admin::CAdminSheet& sheet) {
    admin::SheetSettings& s = sheet.Settings();
    s.general.timestampCheck ^= 1;
    s.statistics.refreshInterval += 7;
    s.internetConnection.keepConnectionOpen ^= 1;
    store::GroupList& groups = s.allowedConnections.groups;
    if (groups.Count() == 0) {
        groups.SetCount(1);
        groups.Group(0).SetName("Default Group");
        groups.Group(0).logonFlag = 0;
    }
    store::AccessGroup& group = groups.Group(0);
    group.rangeFrom[0] = 0x0A000000;
    group.rangeTo[0] = 0x0AFFFFFF;
    group.rangeCount = 1;
    s.logging.maxSize += 1;
    s.webCache.masterProxy = "up.example";
    s.resources.list.AddResource("1119", "news.example", "119", 5, 900);
    for (int i = 0; i < sheet.PageCount(); ++i)
        sheet.Page(i)->SettingsReloaded();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: sheet_kill_probe STORE open|apply PAUSE_MS\n");
        return 2;
    }
    const std::string path = argv[1], mode = argv[2];
    std::string error;
    auto store = platform::OpenSqliteRegistry(path, &error);
    if (!store) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    admin_test::SlowRegistry slow(*store, std::chrono::milliseconds(std::atoi(argv[3])));
    platform::SetRegistryPath(path);
    platform::SetCurrentRegistry(&slow);

    qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQt);
    QApplication application(argc, argv);
    platform::ConsolePresenter console;
    platform::ScopedPresenter presenter(console);

    if (mode == "open") {
        Say("opening");
        admin::CAdminSheet sheet;
        Say(sheet.PageCount() > 0 ? "opened" : "not opened");
        return 0;
    }
    if (mode != "apply")
        return 2;
    admin::CAdminSheet sheet;
    if (sheet.PageCount() == 0)
        return 1;
    // The pictures' rule: an empty cache is not offered a refresh.
    for (auto* browser : sheet.findChildren<cache::CCacheBrowser*>())
        browser->SetRefreshAllowed(false);
    sheet.show();
    for (int i = 0; i < sheet.PageCount(); ++i) {
        sheet.SetActivePage(i);
        QCoreApplication::processEvents();
    }
    sheet.SetActivePage(0);
    ChangeEveryPage(sheet);
    Say("ready");
    char line[16];
    if (std::fgets(line, sizeof line, stdin) == nullptr)
        return 1;
    Say("applying");
    Say(sheet.Apply() ? "applied" : "not applied");
    sheet.reject();
    return 0;
}
