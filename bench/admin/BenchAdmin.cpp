// The administration sheet's speed:
//  - from process start to the sheet painted, through the applet library as a host loads it,
//    against a bare Qt program that shows an empty tabbed dialog with the same three buttons, both
//    started the same way in the same run (goal: the sheet within 1.5 times the bare dialog);
//  - one apply of every page: the shown pages through the sheet's Apply, the pages whose controls
//    are not built yet through their settings' save.
//
// Each process measurement starts this program again in a child mode ("--child sheet" or
// "--child bare"), which says "shown" on stdout at the window's first paint and closes it.

#include "admin/CAdminSheet.h"
#include "admin/ZeltaExports.h"
#include "platform/Presenter.h"
#include "platform/Registry.h"
#include "service/FirstTimeSetup.h"

#include <QtCore/QTimer>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTabWidget>
#include <QtWidgets/QVBoxLayout>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

std::string ProgramPath() {
    return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::string WorkDirectory() {
    static std::string dir = [] {
        auto path = std::filesystem::temp_directory_path() / ("norvo-bench-admin-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path.string();
    }();
    return dir;
}

/// Says "shown" at the first paint of a top-level dialog, then closes it as Cancel does.
class ShownProbe : public QObject {
public:
    bool eventFilter(QObject* object, QEvent* event) override {
        if (!m_done && event->type() == QEvent::Paint && object->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(object);
            if (widget->isWindow() && qobject_cast<QDialog*>(widget)) {
                m_done = true;
                std::fputs("shown\n", stdout);
                std::fflush(stdout);
                QTimer::singleShot(0, widget, &QWidget::close);
            }
        }
        return false;
    }

private:
    bool m_done = false;
};

int ChildSheet(int argc, char** argv) {
    QApplication app(argc, argv);
    ShownProbe probe;
    app.installEventFilter(&probe);
    std::string path = std::filesystem::path(ProgramPath()).parent_path() / std::string(zelta::kLibraryFile);
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    auto cpl = reinterpret_cast<zelta::CPlAppletFunction>(dlsym(library, "CPlApplet"));
    cpl(nullptr, zelta::CPL_INIT, 0, 0);
    cpl(nullptr, zelta::CPL_DBLCLK, 0, 0);
    cpl(nullptr, zelta::CPL_EXIT, 0, 0);
    dlclose(library);
    return 0;
}

int ChildBare(int argc, char** argv) {
    QApplication app(argc, argv);
    ShownProbe probe;
    app.installEventFilter(&probe);
    QDialog dialog;
    dialog.setWindowTitle(QStringLiteral("Properties"));
    auto* tabs = new QTabWidget(&dialog);
    for (const char* title : {"General Properties", "Statistics"})
        tabs->addTab(new QWidget, QString::fromLatin1(title));
    tabs->setMinimumSize(480, 340);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (const char* text : {"OK", "Cancel", "&Apply"})
        buttons->addWidget(new QPushButton(QString::fromLatin1(text), &dialog));
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(tabs);
    layout->addLayout(buttons);
    return dialog.exec() == QDialog::Accepted ? 0 : 0;
}

/// Starts this program in a child mode; the time until it says "shown", or a negative time.
double TimeToShown(const char* mode) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::string program = ProgramPath();
    char child[] = "--child";
    std::string modeText = mode;
    char* argv[] = {program.data(), child, modeText.data(), nullptr};
    pid_t pid = 0;
    Clock::time_point start = Clock::now();
    int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    double seconds = -1;
    if (spawned == 0) {
        char buffer[16] = {};
        ssize_t n = read(pipeFds[0], buffer, sizeof buffer - 1);
        if (n > 0 && std::strncmp(buffer, "shown", 5) == 0)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            seconds = -1;
    }
    close(pipeFds[0]);
    return seconds;
}

void BM_StartToSheetShownVsBareQt(benchmark::State& state) {
    double sheetTotal = 0, bareTotal = 0;
    for (auto _ : state) {
        double bare = TimeToShown("bare");
        double sheet = TimeToShown("sheet");
        if (sheet < 0 || bare < 0) {
            state.SkipWithError("a child did not show its window");
            return;
        }
        state.SetIterationTime(sheet);
        sheetTotal += sheet;
        bareTotal += bare;
    }
    double n = static_cast<double>(state.iterations());
    state.counters["sheet_ms"] = sheetTotal / n * 1000;
    state.counters["bare_qt_ms"] = bareTotal / n * 1000;
    state.counters["ratio"] = sheetTotal / bareTotal;
}
BENCHMARK(BM_StartToSheetShownVsBareQt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

/// Answers every message with its default button, silently.
class QuietPresenter : public platform::ConsolePresenter {
public:
    platform::Answer ShowMessage(std::string_view, std::string_view, platform::Buttons buttons,
                                 platform::Icon) override {
        return platform::DefaultAnswer(buttons);
    }
    bool ShowNotice(std::string_view, std::string_view, bool) override { return false; }
};

/// Loading every page's settings from an installed store.
void BM_LoadEveryPage(benchmark::State& state) {
    for (auto _ : state) {
        admin::SheetSettings settings;
        benchmark::DoNotOptimize(settings.general.version);
    }
}
BENCHMARK(BM_LoadEveryPage)->Unit(benchmark::kMillisecond);

/// Building the sheet on an installed store (every page's settings loaded), showing and closing it.
void BM_BuildAndShowSheet(benchmark::State& state) {
    QuietPresenter quiet;
    platform::ScopedPresenter presenter(quiet);
    for (auto _ : state) {
        admin::CAdminSheet sheet;
        sheet.show();
        QCoreApplication::processEvents();
        sheet.reject();
    }
}
BENCHMARK(BM_BuildAndShowSheet)->Unit(benchmark::kMillisecond);

/// With range(0) 0, the store is opened again without its history (NORVO_BENCH_NO_HISTORY) for
/// the run, to compare with the same Apply recording it.
void BM_ApplyEveryPage(benchmark::State& state) {
    bool history = state.range(0) != 0;
    if (!history)
        setenv("NORVO_BENCH_NO_HISTORY", "1", 1);
    platform::SetRegistryPath(platform::DefaultRegistryPath());
    struct Restore {
        ~Restore() {
            unsetenv("NORVO_BENCH_NO_HISTORY");
            platform::SetRegistryPath(platform::DefaultRegistryPath());
        }
    } restore;
    QuietPresenter quiet;
    platform::ScopedPresenter presenter(quiet);
    admin::CAdminSheet sheet;
    sheet.show();
    for (int i = sheet.PageCount() - 1; i >= 0; --i)
        sheet.SetActivePage(i);
    admin::SheetSettings& s = sheet.Settings();
    service::SettingsPage* bySlot[] = {&s.general, &s.statistics, &s.internetConnection, &s.allowedConnections,
                                       &s.logging, &s.webCache,   &s.resources};
    std::vector<service::SettingsPage*> withoutControls;
    for (std::size_t i = 0; i < admin::PageTable().size(); ++i) {
        if (admin::PageTable()[i].create == nullptr)
            withoutControls.push_back(bySlot[i]);
    }
    for (auto _ : state) {
        bool saved = sheet.Apply();
        for (service::SettingsPage* page : withoutControls)
            saved = page->SaveSettings() && saved;
        if (!saved) {
            state.SkipWithError("a page was not saved");
            return;
        }
    }
    sheet.reject();
}
BENCHMARK(BM_ApplyEveryPage)->ArgName("history")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

/// Keeps the off-screen platform's notes out of the figures.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

int main(int argc, char** argv) {
    // One isolated installation for the run, its settings installed once, off screen.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    qInstallMessageHandler(QuietQt);
    if (argc >= 3 && std::strcmp(argv[1], "--child") == 0) {
        int childArgc = 1;
        if (std::strcmp(argv[2], "sheet") == 0)
            return ChildSheet(childArgc, argv);
        return ChildBare(childArgc, argv);
    }
    std::string dir = WorkDirectory();
    setenv("NORVO_REGISTRY", (dir + "/registry.db").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir + "/cache-home").c_str(), 1);
    setenv("XDG_STATE_HOME", (dir + "/state-home").c_str(), 1);
    setenv("NORVO_MARKER", ("norvo-bench-admin-" + std::to_string(getpid())).c_str(), 1);
    setenv("NORVO_CONTROL_PORT", "1", 1); // nothing listens there: the gateway is stopped
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    {
        QuietPresenter quiet;
        platform::ScopedPresenter presenter(quiet);
        admin::CAdminSheet install; // first-run setup, so every measured run finds its settings
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
