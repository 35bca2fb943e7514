// The sockets on POSIX: non-blocking sockets waited on with poll.

#include "platform/Network.h"

#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

Deadline After(std::uint32_t timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

/// Waits until `fd` is ready for `events` or the deadline passes.
bool WaitReady(int fd, short events, Deadline deadline) {
    for (;;) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() < 0)
            return false;
        pollfd entry{fd, events, 0};
        int n = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (n > 0)
            return true;
        if (n == 0)
            return false;
        if (errno != EINTR)
            return false;
    }
}

} // namespace

bool LocalHostName(std::string* name) {
    char buffer[256] = {};
    if (::gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    *name = buffer;
    return true;
}

bool ParseDottedAddress(const std::string& text, std::uint32_t* address) {
    in_addr parsed{};
    if (::inet_aton(text.c_str(), &parsed) == 0)
        return false;
    *address = ntohl(parsed.s_addr);
    return true;
}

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

bool LookUpServicePort(const std::string& name, const char* protocol, std::uint16_t* port) {
    servent entry{};
    servent* found = nullptr;
    char buffer[1024];
    if (getservbyname_r(name.c_str(), protocol, &entry, buffer, sizeof buffer, &found) != 0 || !found)
        return false;
    *port = ntohs(static_cast<std::uint16_t>(found->s_port));
    return true;
}

struct TcpConnection::Socket {
    UniqueFd fd;
};

TcpConnection::TcpConnection()
    : m_socket(std::make_unique<Socket>(Socket{UniqueFd(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0))})) {}

TcpConnection::~TcpConnection() = default;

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
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (!WaitReady(fd, POLLOUT, After(timeoutMs)))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool TcpConnection::SendAll(std::string_view data, std::uint32_t timeoutMs) {
    int fd = m_socket->fd.Get();
    Deadline deadline = After(timeoutMs);
    std::size_t sent = 0;
    while (sent < data.size()) {
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!WaitReady(fd, POLLOUT, deadline))
                return false;
        } else {
            return false;
        }
    }
    return true;
}

bool TcpConnection::ReceiveOnce(char* buffer, std::size_t size, std::size_t* received, std::uint32_t timeoutMs) {
    int fd = m_socket->fd.Get();
    Deadline deadline = After(timeoutMs);
    for (;;) {
        if (!WaitReady(fd, POLLIN, deadline))
            return false;
        ssize_t n = ::recv(fd, buffer, size, 0);
        if (n >= 0) {
            *received = static_cast<std::size_t>(n);
            return true;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
    }
}

} // namespace platform
