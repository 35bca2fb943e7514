#include "admin/RunSheet.h"

#include "admin/CAdminPage.h"
#include "admin/CAdminSheet.h"
#include "admin/QtPresenter.h"
#include "admin/ZeltaExports.h"
#include "cache/browser/CCacheBrowser.h"
#include "platform/Display.h"
#include "platform/Presenter.h"
#include "platform/TargetFile.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QThread>
#include <QtWidgets/QApplication>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace admin {
namespace {

std::string& ScreenshotDirectory() {
    static std::string directory;
    return directory;
}

/// Where XDG_RUNTIME_DIR is unset, Qt warns on every start and falls back to /tmp/runtime-USER.
/// A private folder (owner-only, as Qt wants it) is named instead for the length of the run:
/// beside the pictures when drawing them, so that such a run stays inside their folder, else in
/// the temporary folder.
std::string MakeRuntimeFolder(const std::string& pictures) {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return {};
    std::string folder;
    if (!pictures.empty() && QDir().mkpath(QString::fromStdString(pictures))) {
        folder = pictures + "/.runtime-XXXXXX";
    } else {
        const char* tmp = std::getenv("TMPDIR");
        folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/norvo-runtime-XXXXXX";
    }
    if (mkdtemp(folder.data()) == nullptr)
        return {};
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(folder));
    return folder;
}

/// Qt's application object for the length of one run, when the host has none of its own;
/// `offscreen` draws into `pictures`.
class ApplicationScope {
public:
    explicit ApplicationScope(bool offscreen, const std::string& pictures = {}) {
        if (QCoreApplication::instance() != nullptr)
            return;
        if (offscreen)
            qputenv("QT_QPA_PLATFORM", "offscreen");
        m_runtime = MakeRuntimeFolder(pictures);
        m_own = std::make_unique<QApplication>(m_argc, m_argv);
    }
    ApplicationScope(const ApplicationScope&) = delete;
    ApplicationScope& operator=(const ApplicationScope&) = delete;
    ~ApplicationScope() {
        m_own.reset();
        if (!m_runtime.empty()) {
            qunsetenv("XDG_RUNTIME_DIR");
            std::error_code ignored;
            std::filesystem::remove_all(m_runtime, ignored);
        }
    }

private:
    char m_name[6] = "Zelta";
    char* m_argv[2] = {m_name, nullptr};
    int m_argc = 1;
    std::unique_ptr<QApplication> m_own;
    std::string m_runtime;
};

/// In screenshot mode stderr carries the sheet's messages; Qt's own chatter would drown them.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& text) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "Zelta: %s\n", qPrintable(text));
}

/// Qt's messages go through `handler` for the lifetime of this object.
class MessageHandlerScope {
public:
    explicit MessageHandlerScope(QtMessageHandler handler) : m_previous(qInstallMessageHandler(handler)) {}
    MessageHandlerScope(const MessageHandlerScope&) = delete;
    MessageHandlerScope& operator=(const MessageHandlerScope&) = delete;
    ~MessageHandlerScope() { qInstallMessageHandler(m_previous); }

private:
    QtMessageHandler m_previous;
};

} // namespace

void SetScreenshotDirectory(const std::string& directory) {
    ScreenshotDirectory() = directory;
}

bool WritePagePictures(CAdminSheet& sheet, const QString& directory) {
    if (sheet.PageCount() == 0)
        return false;
    QDir().mkpath(directory);
    // The pictures show the cache as it is: a missing index is not offered a refresh.
    for (auto* browser : sheet.findChildren<cache::CCacheBrowser*>())
        browser->SetRefreshAllowed(false);
    sheet.show();
    bool allWritten = true;
    for (int i = 0; i < sheet.PageCount(); ++i) {
        sheet.SetActivePage(i);
        QCoreApplication::processEvents();
        // The Web Cache page loads its tree on a worker: the picture shows the loaded tree.
        for (auto* browser : sheet.Page(i)->findChildren<cache::CCacheBrowser*>()) {
            QElapsedTimer waited;
            waited.start();
            while (browser->Busy() && waited.elapsed() < 60000) {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                QThread::msleep(2);
            }
            QCoreApplication::processEvents();
        }
        QString file = QDir(directory).filePath(QString::fromLatin1(sheet.SlotOf(i).pictureName) + ".png");
        QByteArray png;
        QBuffer buffer(&png);
        std::string error = "cannot draw the page";
        if (!buffer.open(QIODevice::WriteOnly) || !sheet.grab().save(&buffer, "PNG") ||
            !platform::WriteTargetFile(file.toStdString(),
                                       std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                                       platform::NewFileMode::Shared, &error)) {
            std::fprintf(stderr, "Zelta: cannot write %s: %s\n", qPrintable(file), error.c_str());
            allWritten = false;
        }
    }
    return allWritten;
}

int RunAdminSheet() {
    const std::string directory = ScreenshotDirectory();
    if (!directory.empty()) {
        MessageHandlerScope quiet(QuietQtMessages);
        ApplicationScope application(true, directory);
        platform::ConsolePresenter console;
        platform::ScopedPresenter presenter(console);
        CAdminSheet sheet;
        WritePagePictures(sheet, QString::fromStdString(directory));
        sheet.reject();
        return 0;
    }
    // The toolkit ends the process when its display does not answer: find out first.
    if (std::string display; QCoreApplication::instance() == nullptr) {
        platform::DisplayState state = platform::ProbeDisplay(&display);
        if (state == platform::DisplayState::Unreachable) {
            std::fprintf(stderr, "Zelta: the display %s does not answer; the sheet cannot be shown\n", display.c_str());
            return -1;
        }
        if (state == platform::DisplayState::None) {
            std::fprintf(stderr, "Zelta: no display is available to show the sheet on\n");
            return -1;
        }
    }
    ApplicationScope application(false);
    QtPresenter qt;
    platform::ScopedPresenter presenter(qt);
    CAdminSheet sheet;
    return sheet.RunModal();
}

} // namespace admin
