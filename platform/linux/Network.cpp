// The sockets on POSIX: non-blocking sockets waited on with poll.

#include "platform/Network.h"

#include "platform/Text.h"
#include "platform/linux/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ifaddrs.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {

bool LocalHostName(std::string* name) {
    char buffer[256] = {};
    // The last byte is held back, so a name cut to fit still ends in a zero.
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    *name = buffer;
    return true;
}

bool LookUpHostAddresses(const std::string& name, std::vector<std::uint32_t>* addresses) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    for (const addrinfo* a = found; a != nullptr; a = a->ai_next) {
        if (a->ai_family == AF_INET)
            addresses->push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ai_addr)->sin_addr.s_addr));
    }
    ::freeaddrinfo(found);
    return true;
}

// Loopback addresses are among them. An empty result can also mean that the list could not be
// read.
std::vector<std::uint32_t> LocalAddresses() {
    std::vector<std::uint32_t> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return own;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET)
            own.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr));
    }
    ::freeifaddrs(list);
    return own;
}

// Takes the port on all interfaces for a moment to see whether it can be had. The socket closes on
// return, so Free reserves nothing.
PortBinding TryBindPort(int port, bool udp) {
    UniqueFd fd(::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return PortBinding::Unknown;
    // Old TCP connections still in TIME_WAIT would otherwise make a free port look taken. For UDP
    // the option would let two sockets that both set it share a port, and hide a user of it.
    if (!udp) {
        int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A TCP port another program has bound without listening yet is taken only by the listen.
    if (result == 0 && !udp)
        result = ::listen(fd.Get(), 1);
    if (result == 0)
        return PortBinding::Free;
    // errno is still that of the bind or the listen, whichever failed.
    if (errno == EADDRINUSE)
        return PortBinding::InUse;
    // Typically a port below 1024, asked for without the privilege to bind it.
    if (errno == EACCES || errno == EPERM)
        return PortBinding::NeedsRights;
    return PortBinding::Unknown;
}

bool ParseDottedAddress(const std::string& text, std::uint32_t* address) {
    in_addr parsed{};
    if (::inet_aton(text.c_str(), &parsed) == 0)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

// Gives the first address in the resolver's order; LookUpHostAddresses gives them all.
bool LookUpHostAddress(const std::string& name, std::uint32_t* address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found)
        return false;
    *address = ntohl(reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr);
    ::freeaddrinfo(found);
    return true;
}

namespace {

bool NamesService(const servent& entry, std::string_view name) {
    if (entry.s_name && EqualsNoCase(entry.s_name, name))
        return true;
    // The list of aliases ends with a null pointer.
    for (char** alias = entry.s_aliases; alias && *alias; ++alias) {
        if (EqualsNoCase(*alias, name))
            return true;
    }
    return false;
}

} // namespace

// Windows' service lookup ignores letter case ("Telnet", "NNTP"); the C library's does not. An
// exact match is asked first (it also serves databases that cannot be listed), then the database
// is walked in its order for a name or alias that differs only in case.
bool LookUpServicePort(const std::string& name, const char* protocol, std::uint16_t* port) {
    // The strings of `entry` lie in `buffer`, so both must last as long as `found` is used.
    servent entry{};
    servent* found = nullptr;
    char buffer[4096];
    // A name that is not known can also return 0, with `found` left null.
    if (getservbyname_r(name.c_str(), protocol, &entry, buffer, sizeof buffer, &found) == 0 && found) {
        *port = ntohs(static_cast<std::uint16_t>(found->s_port));
        return true;
    }
    // The walk's position is the C library's, shared by the whole process.
    static std::mutex walking;
    // Held until the function returns, so two walks here cannot skip each other's entries.
    std::lock_guard lock(walking);
    bool known = false;
    // Starts from the first entry, wherever an earlier walk stopped.
    setservent(0);
    while (!known && getservent_r(&entry, buffer, sizeof buffer, &found) == 0 && found) {
        // The same name may be listed for both TCP and UDP, so the protocol has to match too, and
        // exactly.
        if (found->s_proto && std::strcmp(found->s_proto, protocol) == 0 && NamesService(*found, name)) {
            *port = ntohs(static_cast<std::uint16_t>(found->s_port));
            known = true;
        }
    }
    endservent();
    return known;
}

struct TcpConnection::Socket {
    UniqueFd fd;
};

// A socket that could not be made is not reported here; Connect then returns false.
TcpConnection::TcpConnection()
    : m_socket(std::make_unique<Socket>(Socket{UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))})) {}

// Defined here because destroying the socket needs the complete Socket type.
TcpConnection::~TcpConnection() = default;

// Starts the connection without blocking, waits until the socket is writable, then asks how it
// went. `timeoutMs` covers the whole wait.
bool TcpConnection::Connect(const Ipv4Endpoint& peer, std::uint32_t timeoutMs) {
    int fd = m_socket->fd.Get();
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(peer.address);
    address.sin_port = htons(peer.port);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // After an interruption the connection goes on in the background, so it is waited for like one
    // in progress.
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (!WaitReady(true, After(timeoutMs)))
        return false;
    // A failed connection makes the socket ready as well; only its error tells the two apart.
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// The time left is worked out again on each turn, so signals do not lengthen the wait. True can
// also mean an error or a hang-up, which the next send or receive then reports.
bool TcpConnection::WaitReady(bool write, Deadline deadline) {
    for (;;) {
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero. A deadline passed by
        // less than a millisecond gives 0, which still allows one look without waiting.
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        pollfd entry{m_socket->fd.Get(), static_cast<short>(write ? POLLOUT : POLLIN), 0};
        int n = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

// May take only part of `data`; the caller sends the rest. MSG_NOSIGNAL turns a connection closed
// by the peer into an error instead of a SIGPIPE, which would end the process by default.
std::ptrdiff_t TcpConnection::SendSome(std::string_view data) {
    for (;;) {
        const ssize_t n = ::send(m_socket->fd.Get(), data.data(), data.size(), MSG_NOSIGNAL);
        if (n >= 0)
            return n;
        // kNotReady asks the caller to wait with WaitReady and try again; -1 is a real failure.
        if (errno != EINTR)
            return errno == EAGAIN || errno == EWOULDBLOCK ? kNotReady : -1;
    }
}

// For a nonzero `size`, 0 means that the peer has finished sending. An interruption counts as
// kNotReady here, where SendSome tries again by itself.
std::ptrdiff_t TcpConnection::ReceiveSome(char* buffer, std::size_t size) {
    const ssize_t n = ::recv(m_socket->fd.Get(), buffer, size, 0);
    if (n >= 0)
        return n;
    return errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK ? kNotReady : -1;
}

} // namespace platform
