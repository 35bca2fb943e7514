// A window start of the sheet, as a double-click makes it (admin::RunAdminSheet), on the platform
// QT_QPA_PLATFORM names, closed again from inside: a timer closes each box and then the sheet as
// soon as it shows. For HostCommandTest, it prints what the start left of the runtime folder:
//   runtime=PATH mode=OCTAL   XDG_RUNTIME_DIR as the toolkit found it once started
//   after=gone|left env=unset|set
// and exits with 0 when the sheet ran.

#include "admin/RunSheet.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace {

std::string& Runtime() {
    static std::string runtime;
    return runtime;
}

void CloseWhatShows() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    Runtime() = runtime ? runtime : "";
    struct stat info {};
    unsigned mode = runtime && ::stat(runtime, &info) == 0 ? (info.st_mode & 07777) : 0;
    std::printf("runtime=%s mode=%o\n", Runtime().c_str(), mode);
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, [] {
        if (QWidget* modal = QApplication::activeModalWidget())
            modal->close();
    });
    timer->start(20);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(CloseWhatShows)

int main() {
    int result = admin::RunAdminSheet();
    struct stat info {};
    std::printf("after=%s env=%s\n", !Runtime().empty() && ::stat(Runtime().c_str(), &info) == 0 ? "left" : "gone",
                std::getenv("XDG_RUNTIME_DIR") ? "set" : "unset");
    return result == -1 ? 1 : 0;
}
