// `norvo control` and `norvo ism` as programs: the screenshot mode on a fresh store, the console
// entry points of both libraries, usage errors, and the sheet run by an ordinary user on a store
// that user cannot write.

#include "platform/GatewayNames.h"
#include "platform/RunningMarker.h"
#include "tests/admin/AdminTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <grp.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace admin_test {
namespace {

using Outcome = testing_support::RunResult;

class HostCommandTest : public AdminTest {
protected:
    /// `norvo` on this test's store; `environment` (such as "env DISPLAY=:9") goes before it.
    Outcome Norvo(const std::string& arguments, const std::string& environment = "") {
        return Run(environment + " '" + testing_support::BinDir() + "/norvo' --registry '" + m_dir.File("store.db") +
                   "' " + arguments);
    }
    /// A command line of the shell, its output and errors taken.
    Outcome Run(const std::string& commandLine) { return testing_support::RunShell(commandLine, m_dir); }
    /// A PNG's width and height, from its header.
    static std::pair<int, int> PngSize(const std::string& path) {
        std::string bytes = testing_support::ReadFile(path);
        if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0)
            return {0, 0};
        auto be = [&](std::size_t at) {
            return (static_cast<unsigned char>(bytes[at]) << 24) | (static_cast<unsigned char>(bytes[at + 1]) << 16) |
                   (static_cast<unsigned char>(bytes[at + 2]) << 8) | static_cast<unsigned char>(bytes[at + 3]);
        };
        return {be(16), be(20)};
    }
};

TEST_F(HostCommandTest, ControlDrawsThePagesOfAFreshStore) {
    const std::string dir = m_dir.File("shots");
    Outcome run = Norvo("control --screenshots '" + dir + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err.find("Norvo Gateway Server: Error reading Registry value\n"
                           "Norvo Gateway Server: Error reading Registry value\n"),
              0u)
        << run.err;
    for (const char* page : {"1-general.png", "2-statistics.png", "4-allowed-connections.png", "7-resources.png"}) {
        auto [width, height] = PngSize(dir + "/" + page);
        EXPECT_GE(width, 400) << page;
        EXPECT_GE(height, 300) << page;
    }
    EXPECT_NE(run.err.find("pictures of the pages are in " + dir), std::string::npos);

    Outcome again = Norvo("control --screenshots '" + dir + "'");
    EXPECT_EQ(again.status, 0);
    EXPECT_EQ(again.err.find("Error reading"), std::string::npos) << "the second run finds the settings";
}

// The first opening of an isolated installation, drawn into pictures without a runtime folder of
// the user's: setup makes the default cache and log folders beside the store, the Web Cache page
// neither asks about nor starts a refresh of the empty cache (nothing is written into it), and
// stderr holds the two load messages of a first opening, the folder of the pictures, nothing else.
TEST_F(HostCommandTest, AFirstOpeningMakesTheFoldersAndLeavesTheCacheAlone) {
    const std::string home = m_dir.File("isolated");
    std::filesystem::create_directory(home);
    const std::string pictures = home + "/pages";
    Outcome run = Run("env -u XDG_RUNTIME_DIR NORVO_REGISTRY='" + home + "/registry.db' '" + testing_support::BinDir() +
                      "/norvo' control --screenshots '" + pictures + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Norvo Gateway Server: Error reading Registry value\n"
                       "Norvo Gateway Server: Error reading Registry value\n"
                       "norvo: pictures of the pages are in " +
                           pictures + "\n");
    ASSERT_TRUE(std::filesystem::is_directory(home + "/cache"));
    EXPECT_TRUE(std::filesystem::is_empty(home + "/cache"));
    EXPECT_TRUE(std::filesystem::is_directory(home + "/logs"));
    EXPECT_GE(PngSize(pictures + "/6-web-cache.png").first, 400);
    // The private runtime folder of the run has gone with it.
    for (const auto& entry : std::filesystem::directory_iterator(pictures))
        EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
}

// A window start where XDG_RUNTIME_DIR is unset: the toolkit is given a private runtime folder
// (owner-only, in the temporary folder) instead of warning and falling back to one of its own,
// and the folder goes when the sheet closes.
TEST_F(HostCommandTest, AWindowStartGivesTheToolkitAPrivateRuntimeFolder) {
    const std::string tmp = m_dir.File("tmp");
    std::filesystem::create_directory(tmp);
    Outcome run =
        Run("env -u XDG_RUNTIME_DIR -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=minimal TMPDIR='" + tmp +
            "' NORVO_REGISTRY='" + m_dir.File("store.db") + "' '" + testing_support::BinDir() + "/test_window_start'");
    if (run.status != 0 && run.err.find("platform plugin") != std::string::npos)
        GTEST_SKIP() << "Qt's minimal platform is not installed: " << run.err;
    ASSERT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_EQ(run.err.find("XDG_RUNTIME_DIR"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("runtime directory"), std::string::npos) << run.err;
    const std::string prefix = "runtime=" + tmp + "/norvo-runtime-";
    EXPECT_EQ(run.out.rfind(prefix, 0), 0u) << run.out;
    EXPECT_NE(run.out.find(" mode=700\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("after=gone env=unset\n"), std::string::npos) << run.out;
    EXPECT_TRUE(std::filesystem::is_empty(tmp));
}

TEST_F(HostCommandTest, IsmQueryFromBothLibraries) {
    const std::string expected = "result=0\nsize=184\nflags=3\ndiscovery=263\nversion=1024\nreserved=0\nbitmap=132\n"
                                 "mask=4278190080\nlargeBitmap=133\nshortName=Norvo Gateway\n"
                                 "longName=Norvo Gateway Server Version 3.1\n";
    Outcome zelta = Norvo("ism query");
    EXPECT_EQ(zelta.status, 0) << zelta.err;
    EXPECT_EQ(zelta.out, expected);
    Outcome helper = Norvo("ism --helper query");
    EXPECT_EQ(helper.status, 0) << helper.err;
    EXPECT_EQ(helper.out, expected);
}

TEST_F(HostCommandTest, IsmInfoDiscoverAndChange) {
    Outcome info = Norvo("ism info gatehouse");
    EXPECT_EQ(info.out, "result=0\nsize=1036\nname=gatehouse\ncomment=Norvo Gateway Server Version 3.1\nstate=0\n");
    Outcome discover = Norvo("ism discover");
    EXPECT_NE(discover.out.find("count=1\nsize=1036\nname="), std::string::npos) << discover.out;
    // A pause changes nothing here: the state reported is the one found, stopped or running.
    Outcome pause = Norvo("ism change 2");
    EXPECT_EQ(pause.out, "result=0\nstate=0\n");
    std::unique_ptr<platform::HeldMarker> running;
    ASSERT_EQ(platform::CurrentMarkerSpace().Create(platform::RunningMarkerName(), &running),
              platform::MarkerStatus::Created);
    Outcome pauseRunning = Norvo("ism change 2");
    EXPECT_EQ(pauseRunning.out, "result=0\nstate=1\n") << pauseRunning.err;
}

TEST_F(HostCommandTest, UsageErrorsExit2) {
    for (const char* arguments :
         {"control --bogus", "control --screenshots", "ism", "ism change 3", "ism info", "ism --helper frobnicate"}) {
        Outcome run = Norvo(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_FALSE(run.err.empty()) << arguments;
    }
}

// A display that refuses connections: one line, then the pages are drawn as without a display,
// beside the store that was given, for `control` and for the console's configure alike.
TEST_F(HostCommandTest, AnUnansweringDisplayFallsBackToPictures) {
    const std::string display = "127.0.0.1:" + std::to_string(m_refusing.Port() - 6000);
    const std::string environment = "env -u QT_QPA_PLATFORM -u WAYLAND_DISPLAY DISPLAY=" + display;
    const std::string pictures = m_dir.File("screenshots");
    const std::string line =
        "norvo: the display " + display + " does not answer; the pages are drawn into " + pictures + "\n";
    Outcome control = Norvo("control", environment);
    EXPECT_EQ(control.status, 0) << control.err;
    EXPECT_EQ(control.err.rfind(line, 0), 0u) << control.err;
    EXPECT_GE(PngSize(pictures + "/1-general.png").first, 400);

    std::filesystem::remove_all(pictures);
    Outcome configure = Norvo("ism configure", environment);
    EXPECT_EQ(configure.status, 0) << configure.err;
    EXPECT_EQ(configure.out, "result=0\n");
    EXPECT_EQ(configure.err.rfind(line, 0), 0u) << configure.err;
    EXPECT_GE(PngSize(pictures + "/1-general.png").first, 400);
}

// A store that is given keeps its installation to itself: the default cache and log folders
// first-run setup writes lie beside it, wherever XDG points.
TEST_F(HostCommandTest, AGivenStoreKeepsItsFoldersBesideIt) {
    ASSERT_EQ(Norvo("control --screenshots '" + m_dir.File("shots") + "'").status, 0);
    Outcome cache = Norvo("reg query 'HKLM\\Software\\Norvo\\Gateway\\3.0\\Cache' /v CacheDir");
    EXPECT_NE(cache.out.find("REG_SZ    " + m_dir.File("cache") + "/\n"), std::string::npos) << cache.out;
    Outcome logs = Norvo("reg query 'HKLM\\Software\\Norvo\\Gateway\\3.0\\Logs' /v Dir");
    EXPECT_NE(logs.out.find("REG_SZ    " + m_dir.File("logs") + "/\n"), std::string::npos) << logs.out;
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("cache-home")));
    EXPECT_FALSE(std::filesystem::exists(m_dir.File("state-home")));

    // The default store, given neither way, keeps the per-user folders.
    const std::string norvo =
        "env XDG_CONFIG_HOME='" + m_dir.File("config") + "' '" + testing_support::BinDir() + "/norvo' ";
    const std::string out = m_dir.File("default.out");
    ASSERT_EQ(std::system((norvo + "control --screenshots '" + m_dir.File("shots2") + "' 2>/dev/null").c_str()), 0);
    ASSERT_EQ(
        std::system(
            (norvo + "reg query 'HKLM\\Software\\Norvo\\Gateway\\3.0\\Cache' /v CacheDir >'" + out + "'").c_str()),
        0);
    EXPECT_NE(testing_support::ReadFile(out).find("REG_SZ    " + m_dir.File("cache-home") + "/norvo/cache/\n"), std::string::npos)
        << testing_support::ReadFile(out);
}

/// Runs `command` through the shell as an ordinary user (when this test runs as root, which writes
/// whatever a file's mode says) whose own folder is `home`; its output goes to `out` and `err`.
/// Returns the exit status, or 126 when that user cannot run the command at all.
int RunAsOrdinaryUser(const std::string& command, const std::string& home, const std::string& out,
                      const std::string& err) {
    const std::string redirected = "env HOME='" + home + "' " + command + " >'" + out + "' 2>'" + err + "'";
    if (geteuid() != 0) {
        int raw = std::system(redirected.c_str());
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    }
    pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)
            _exit(126);
        execl("/bin/sh", "sh", "-c", redirected.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int raw = 0;
    if (waitpid(child, &raw, 0) != child)
        return -1;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

/// The lines of `text` that begin with `prefix`.
std::vector<std::string> LinesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// A new user's store that the user may only read (mode 0400): the sheet says so once as it opens,
// drawn into pictures and as a window alike; Apply and OK each say that the changes were not
// saved, OK keeps the sheet open, no restart notice comes, and Cancel closes it. The store is left
// as it was.
TEST_F(HostCommandTest, AStoreTheUserCannotWriteIsSaidAndNothingIsSaved) {
    const std::string home = m_dir.File("user");
    const std::string store = home + "/registry.db";
    std::filesystem::create_directory(home);
    // As root, the user runs a copy of the build that an ordinary user may reach.
    const std::string bin =
        geteuid() == 0 ? testing_support::CopyBuildForOtherUsers(m_dir, {"norvo", "Zelta.exe", "sheet_apply_probe"})
                       : testing_support::BinDir();
    const std::string norvo = "'" + bin + "/norvo' --registry '" + store + "' ";
    ASSERT_EQ(std::system((norvo + "control --screenshots '" + home + "/first' 2>/dev/null").c_str()), 0)
        << "a first opening installs the store";
    if (geteuid() == 0) {
        // The folder is the user's; the store in it is readable only, as a user's own file can be.
        std::filesystem::permissions(m_dir.Path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(home))
            ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0) << entry.path();
        ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chmod(store.c_str(), 0400), 0);
    const std::string storeBytes = testing_support::ReadFile(store);
    // A running gateway: a save that worked would ask for a restart.
    std::unique_ptr<platform::HeldMarker> running;
    ASSERT_EQ(platform::CurrentMarkerSpace().Create(platform::RunningMarkerName(), &running),
              platform::MarkerStatus::Created);

    const std::string prefix = "Norvo Gateway Server: ";
    const std::string cannotBeWritten =
        prefix + "The settings store " + store + " cannot be written. Changes made here will not be saved.";
    const std::string notSaved =
        prefix + "The settings store " + store + " could not be written. The changes were not saved.";
    const std::string out = m_dir.File("user.out"), err = m_dir.File("user.err");
    for (const std::string& file : {out, err}) {
        std::ofstream(file).flush();
        chmod(file.c_str(), 0666);
    }

    int status = RunAsOrdinaryUser(norvo + "control --screenshots '" + home + "/pages'", home, out, err);
    if (status == 126)
        GTEST_SKIP() << "an ordinary user cannot run the build's programs here (no such user, or the build lies "
                        "in a folder closed to other users)";
    EXPECT_EQ(status, 0) << testing_support::ReadFile(err);
    // Pictures are drawn and the sheet cancelled: said once, and nothing is saved or refused.
    std::vector<std::string> said = LinesStartingWith(testing_support::ReadFile(err), prefix);
    EXPECT_EQ(std::count(said.begin(), said.end(), cannotBeWritten), 1) << testing_support::ReadFile(err);
    EXPECT_EQ(std::count(said.begin(), said.end(), notSaved), 0) << testing_support::ReadFile(err);

    status = RunAsOrdinaryUser("'" + bin + "/sheet_apply_probe' '" + store + "'", home, out, err);
    EXPECT_EQ(status, 0) << testing_support::ReadFile(err);
    EXPECT_EQ(testing_support::ReadFile(out), "Apply: open\nOK: open\nCancel: closed\n") << testing_support::ReadFile(err);
    EXPECT_THAT(LinesStartingWith(testing_support::ReadFile(err), prefix), ::testing::ElementsAre(cannotBeWritten, notSaved, notSaved))
        << testing_support::ReadFile(err);

    EXPECT_EQ(testing_support::ReadFile(store), storeBytes);
    EXPECT_FALSE(std::filesystem::exists(store + "-wal") && std::filesystem::file_size(store + "-wal") > 0);
}

} // namespace
} // namespace admin_test
