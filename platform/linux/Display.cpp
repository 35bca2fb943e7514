/*
 * Finds out whether a graphical display can be reached by connecting to it and hanging up at once.
 * ProbeDisplay reads the environment, picks X11, Wayland or both, and passes each display name to
 * its own check. Those checks turn the name into socket paths or a TCP address, and both end in
 * ConnectWithin, which limits the wait. Nothing is kept between calls, and the sockets close when
 * their UniqueFd goes out of scope.
 */
#include "platform/Display.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>

namespace platform {
namespace {

// Holds for one connection attempt, so a host with three silent addresses can take six seconds.
constexpr int kWaitMs = 2000;
constexpr int kX11BasePort = 6000;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

/// Connects within the wait; true when the peer accepted.
bool ConnectWithin(int fd, const sockaddr* address, socklen_t size) {
    int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    if (connect(fd, address, size) == 0)
        return true;
    // EINPROGRESS is a TCP connection under way; EAGAIN comes from a Unix socket whose listener
    // has a full queue.
    if (errno != EINPROGRESS && errno != EAGAIN)
        return false;
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
        ready = poll(&p, 1, kWaitMs);
    } while (ready < 0 && errno == EINTR);
    // A refused connection also wakes the poll, so the socket's own error has to tell success from
    // failure.
    int error = 0;
    socklen_t length = sizeof error;
    return ready == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

/// A Unix socket at `path`; with `abstract`, in Linux's abstract namespace.
bool UnixSocketAnswers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // An abstract name begins with a zero byte, which the zeroed address already holds; the name
    // goes in after it.
    std::size_t offset = abstract ? 1 : 0;
    // With the 108 bytes Linux gives sun_path, a file path may have 107 characters and an abstract
    // name 106.
    if (path.empty() || path.size() + offset >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path + offset, path.data(), path.size());
    UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // The length is part of an abstract name, so no closing zero is counted there.
    // "/tmp/.X11-unix/X0" has 17 characters and gives 20 bytes either way: 2 + 1 + 17 abstract, 2
    // + 17 + 1 as a file.
    auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + offset + path.size() + (abstract ? 0 : 1));
    return fd && ConnectWithin(fd.Get(), reinterpret_cast<const sockaddr*>(&address), size);
}

bool TcpAnswers(const std::string& host, int port) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return false;
    bool answers = false;
    for (addrinfo* a = found; a && !answers; a = a->ai_next) {
        UniqueFd fd(socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol));
        answers = fd && ConnectWithin(fd.Get(), a->ai_addr, a->ai_addrlen);
    }
    freeaddrinfo(found);
    return answers;
}

/// An X display: "[protocol/][host]:number[.screen]", or a socket path ending in ":number".
bool X11Answers(const std::string& display) {
    // The last colon, since an IPv6 host has colons of its own: "[::1]:0" splits into "[::1]" and
    // "0".
    std::size_t colon = display.rfind(':');
    if (colon == std::string::npos)
        return false;
    std::string host = display.substr(0, colon);
    if (std::size_t slash = host.find('/'); slash != std::string::npos && host[0] != '/')
        host = host.substr(slash + 1); // "tcp/host" or "unix/host"
    // The ":number" may belong to the file's name or only follow it, so the whole text is tried
    // first, then the part before the colon.
    if (!host.empty() && host[0] == '/')
        return UnixSocketAnswers(display, false) || UnixSocketAnswers(host, false);
    std::string number = display.substr(colon + 1);
    number = number.substr(0, number.find('.'));
    // Five digits at most keep atoi within an int; "10.0" has become "10" by now.
    if (number.empty() || number.size() > 5 || number.find_first_not_of("0123456789") != std::string::npos)
        return false;
    int n = std::atoi(number.c_str());
    if (host.empty() || host == "unix") {
        std::string path = "/tmp/.X11-unix/X" + number;
        return UnixSocketAnswers(path, true) || UnixSocketAnswers(path, false);
    }
    // "host:10.0" leads to port 6010; numbers above 59535 would pass the last port.
    if (kX11BasePort + n > 65535)
        return false;
    // getaddrinfo takes an IPv6 address without its brackets.
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    return TcpAnswers(host, kX11BasePort + n);
}

bool WaylandAnswers(const std::string& display) {
    if (!display.empty() && display[0] == '/')
        return UnixSocketAnswers(display, false);
    std::string runtime = Env("XDG_RUNTIME_DIR");
    return !runtime.empty() && UnixSocketAnswers(runtime + "/" + display, false);
}

} // namespace

// When a display was tried, `name` receives the one to show to the user, whether it answered or
// not; otherwise it is left untouched.
DisplayState ProbeDisplay(std::string* name) {
    std::string platform = Env("QT_QPA_PLATFORM");
    std::string x11 = Env("DISPLAY");
    std::string wayland = Env("WAYLAND_DISPLAY");
    // The first platform of a list such as "wayland;xcb", without its options.
    std::string first = platform.substr(0, platform.find(';'));
    first = first.substr(0, first.find(':'));
    if (first.starts_with("offscreen"))
        return DisplayState::None;
    // With no platform set, either kind of display will do.
    bool checkX11 = first.empty() || first == "xcb";
    bool checkWayland = first.empty() || first.starts_with("wayland");
    if (!checkX11 && !checkWayland)
        return DisplayState::Available; // a platform of its own (a frame buffer, VNC): the toolkit knows
    if (checkX11 && !x11.empty()) {
        if (name)
            *name = x11;
        if (X11Answers(x11))
            return DisplayState::Available;
    }
    if (checkWayland && !wayland.empty()) {
        // When both are tried, the X11 name stays, even if it is Wayland that answers.
        if (name && (x11.empty() || !checkX11))
            *name = wayland;
        if (WaylandAnswers(wayland))
            return DisplayState::Available;
    }
    // Unreachable means that a display was named but did not answer, None that there was nothing
    // to try.
    bool named = (checkX11 && !x11.empty()) || (checkWayland && !wayland.empty());
    return named ? DisplayState::Unreachable : DisplayState::None;
}

} // namespace platform
