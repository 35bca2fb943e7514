// `norvo control [--screenshots DIR]`: the Control Panel stand-in. Loads the applet library by
// name and sends it what the Control Panel sends: CPL_INIT, CPL_GETCOUNT, CPL_NEWINQUIRE,
// CPL_DBLCLK (the sheet runs modally), CPL_STOP and CPL_EXIT.
//
// With --screenshots DIR, or when no display is available or the one named does not answer (the
// toolkit would end the process), the double-click builds the sheet as usual (first-run setup included), writes
// DIR/1-general.png ... of the pages that exist and cancels the sheet; every message is printed to stderr as "TITLE:
// TEXT".

#include "admin/ZeltaExports.h"
#include "hosts/Command.h"
#include "hosts/ProductLibrary.h"
#include "platform/Display.h"
#include "platform/Registry.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace hosts {
namespace {

/// Beside a given store, so that an isolated installation keeps its pictures to itself.
std::string DefaultScreenshotDirectory() {
    if (std::string folder = platform::GivenStoreFolder(); !folder.empty())
        return folder + "screenshots";
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp && *tmp ? tmp : "/tmp") + "/norvo-screenshots";
}

bool IsFile(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

} // namespace

std::string PagesFolderWithoutDisplay() {
    std::string display;
    platform::DisplayState state = platform::ProbeDisplay(&display);
    if (state == platform::DisplayState::Available)
        return {};
    std::string folder = DefaultScreenshotDirectory();
    if (state == platform::DisplayState::Unreachable)
        std::fprintf(stderr, "norvo: the display %s does not answer; the pages are drawn into %s\n",
                     TerminalText(display).c_str(), folder.c_str());
    else
        std::fprintf(stderr, "norvo: no display is available; the pages are drawn into %s\n", folder.c_str());
    return folder;
}

int RunControlCommand(const Args& args) {
    std::string screenshots;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--screenshots") {
            if (i + 1 >= args.size() || args[i + 1].empty())
                return UsageError("--screenshots needs a DIR");
            screenshots = args[++i];
        } else if (args[i].starts_with("--screenshots=") && args[i].size() > 14) {
            screenshots = args[i].substr(14);
        } else {
            return UsageError("usage: norvo control [--screenshots DIR]");
        }
    }
    // The first opening of a store installs the defaults: the sheet writes.
    if (std::string error = platform::OpenCurrentRegistry(platform::StoreUse::Write); !error.empty())
        return Failure(error);
    if (screenshots.empty())
        screenshots = PagesFolderWithoutDisplay();
    if (!screenshots.empty()) {
        std::error_code ignored;
        screenshots = std::filesystem::absolute(screenshots, ignored).string();
    }

    ProductLibrary library(zelta::kLibraryFile);
    if (!library)
        return Failure("cannot load " + std::string(zelta::kLibraryFile) + ": " + library.Error());
    auto cpl = library.Find<zelta::CPlAppletFunction>("CPlApplet");
    if (!cpl)
        return Failure(std::string(zelta::kLibraryFile) + " has no CPlApplet");
    if (!screenshots.empty()) {
        auto setDirectory = library.Find<zelta::SetScreenshotDirectoryFunction>("ZeltaSetScreenshotDirectory");
        if (!setDirectory)
            return Failure(std::string(zelta::kLibraryFile) + " cannot draw its pages");
        setDirectory(screenshots.c_str());
    }

    if (cpl(nullptr, zelta::CPL_INIT, 0, 0) == 0)
        return Failure("the applet did not initialise");
    std::int32_t count = cpl(nullptr, zelta::CPL_GETCOUNT, 0, 0);
    for (std::int32_t applet = 0; applet < count; ++applet) {
        std::vector<std::uint8_t> info(zelta::kNewCplInfoSize, 0);
        cpl(nullptr, zelta::CPL_NEWINQUIRE, applet, reinterpret_cast<std::intptr_t>(info.data()));
        std::intptr_t data = 0; // the record's applet data, passed back with the double-click
        for (int i = 3; i >= 0; --i)
            data = (data << 8) | info[zelta::kNewCplInfoAppletData + static_cast<std::size_t>(i)];
        if (applet == 0) {
            cpl(nullptr, zelta::CPL_DBLCLK, applet, data);
            cpl(nullptr, zelta::CPL_STOP, applet, data);
        }
    }
    cpl(nullptr, zelta::CPL_EXIT, 0, 0);

    if (!screenshots.empty()) {
        if (!IsFile(screenshots + "/1-general.png"))
            return Failure("the pages could not be drawn into " + screenshots);
        std::fprintf(stderr, "norvo: pictures of the pages are in %s\n", screenshots.c_str());
    }
    return 0;
}

} // namespace hosts
