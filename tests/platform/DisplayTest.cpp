// The display probe: the toolkit ends the process on a display that does not answer, so the hosts
// ask first. Displays here are sockets of the test's own, listening or refusing.

#include "platform/Display.h"

#include "platform/linux/UniqueFd.h"
#include "tests/common/TestSupport.h"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>

using platform::DisplayState;
using platform::ProbeDisplay;
using platform::UniqueFd;

namespace {

/// Sets (or with nullopt removes) an environment variable for the scope.
class Env {
public:
    Env(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    Env(const Env&) = delete;
    Env& operator=(const Env&) = delete;
    ~Env() {
        if (m_old)
            setenv(m_name.c_str(), m_old->c_str(), 1);
        else
            unsetenv(m_name.c_str());
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

/// A TCP port of 127.0.0.1 that listens, or (without `listen`) is bound but refuses connections.
std::pair<UniqueFd, int> LoopbackPort(bool listening) {
    UniqueFd fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        (listening && listen(fd.Get(), 4) != 0))
        ADD_FAILURE() << "cannot bind a port";
    return {std::move(fd), ntohs(address.sin_port)};
}

/// A listening Unix socket at `path`, in the abstract namespace with `abstract`.
UniqueFd UnixListener(const std::string& path, bool abstract) {
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::size_t offset = abstract ? 1 : 0;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    if (bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || listen(fd.Get(), 4) != 0)
        return UniqueFd();
    return fd;
}

class DisplayTest : public ::testing::Test {
protected:
    Env m_platform{"QT_QPA_PLATFORM", std::nullopt};
    Env m_x11{"DISPLAY", std::nullopt};
    Env m_wayland{"WAYLAND_DISPLAY", std::nullopt};
    Env m_runtime{"XDG_RUNTIME_DIR", std::nullopt};
};

TEST_F(DisplayTest, NoDisplayNamed) {
    EXPECT_EQ(ProbeDisplay(), DisplayState::None);
    Env offscreen("QT_QPA_PLATFORM", "offscreen");
    Env x11("DISPLAY", ":0");
    EXPECT_EQ(ProbeDisplay(), DisplayState::None);
}

// An X display by address: port 6000 + its number.
TEST_F(DisplayTest, X11OverTcp) {
    auto [refusing, refusingPort] = LoopbackPort(false);
    std::string name;
    {
        Env x11("DISPLAY", "127.0.0.1:" + std::to_string(refusingPort - 6000) + ".0");
        EXPECT_EQ(ProbeDisplay(&name), DisplayState::Unreachable);
        EXPECT_EQ(name, "127.0.0.1:" + std::to_string(refusingPort - 6000) + ".0");
        Env xcb("QT_QPA_PLATFORM", "xcb");
        EXPECT_EQ(ProbeDisplay(), DisplayState::Unreachable);
    }
    auto [listening, listeningPort] = LoopbackPort(true);
    Env x11("DISPLAY", "localhost:" + std::to_string(listeningPort - 6000));
    EXPECT_EQ(ProbeDisplay(), DisplayState::Available);
}

// A local X display: the socket /tmp/.X11-unix/XN, abstract or in the file system.
TEST_F(DisplayTest, X11OverUnixSockets) {
    const std::string number = std::to_string(40000 + getpid() % 20000);
    Env x11("DISPLAY", ":" + number);
    EXPECT_EQ(ProbeDisplay(), DisplayState::Unreachable);
    UniqueFd server = UnixListener("/tmp/.X11-unix/X" + number, true);
    if (!server)
        GTEST_SKIP() << "cannot listen on an abstract socket here";
    EXPECT_EQ(ProbeDisplay(), DisplayState::Available);
    Env form("DISPLAY", "unix:" + number + ".0");
    EXPECT_EQ(ProbeDisplay(), DisplayState::Available);
}

TEST_F(DisplayTest, Wayland) {
    testing_support::TempDir dir;
    Env runtime("XDG_RUNTIME_DIR", dir.Path().string());
    Env wayland("WAYLAND_DISPLAY", "wayland-test");
    std::string name;
    EXPECT_EQ(ProbeDisplay(&name), DisplayState::Unreachable);
    EXPECT_EQ(name, "wayland-test");
    UniqueFd server = UnixListener(dir.File("wayland-test"), false);
    ASSERT_TRUE(server);
    EXPECT_EQ(ProbeDisplay(), DisplayState::Available);
    // Told to use X alone, the Wayland display does not count.
    Env xcb("QT_QPA_PLATFORM", "xcb");
    EXPECT_EQ(ProbeDisplay(), DisplayState::None);
}

} // namespace
