#include "service/ControlChannel.h"

#include "platform/GatewayNames.h"
#include "platform/Text.h"
#include "platform/UniqueFd.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace service {
namespace {

using Deadline = std::chrono::steady_clock::time_point;

std::atomic<std::uint32_t> g_timeoutMs{kControlTimeoutMs};

Deadline StepDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(g_timeoutMs.load());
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

bool Connect(int fd, const sockaddr_in& address) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS && errno != EINTR)
        return false;
    if (!WaitReady(fd, POLLOUT, StepDeadline()))
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

bool SendAll(int fd, std::string_view data) {
    Deadline deadline = StepDeadline();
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

bool ReceiveOnce(int fd, std::string* reply) {
    Deadline deadline = StepDeadline();
    char buffer[kMaxReplyBytes];
    for (;;) {
        if (!WaitReady(fd, POLLIN, deadline))
            return false;
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n >= 0) {
            // The reply is a text: a zero byte ends it, as it ends the platform's receive buffer.
            if (reply)
                reply->assign(buffer, ::strnlen(buffer, static_cast<std::size_t>(n)));
            return true;
        }
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
    }
}

} // namespace

bool SendControlRequest(std::string_view request, bool replyWanted, std::string* reply) {
    if (reply)
        reply->clear();
    platform::UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!socket)
        return false;
    std::uint16_t port = platform::ControlPort();
    if (port == 0)
        return false;
    sockaddr_in address{};
    std::string host(kControlHost);
    if (!ResolveControlAddress(&address, port, &host))
        return false;
    if (!Connect(socket.Get(), address))
        return false;
    if (!SendAll(socket.Get(), request))
        return false;
    if (replyWanted && !ReceiveOnce(socket.Get(), reply))
        return false;
    return true;
}

bool ResolveControlAddress(sockaddr_in* address, std::uint16_t port, std::string* hostText) {
    if (hostText->empty()) {
        char name[256] = {};
        if (::gethostname(name, sizeof name - 1) != 0)
            return false;
        *hostText = name;
    }
    std::memset(address, 0, sizeof *address);
    address->sin_family = AF_INET;
    if (platform::DecimalValue(*hostText) != 0) {
        if (::inet_aton(hostText->c_str(), &address->sin_addr) == 0)
            return false;
    } else {
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* found = nullptr;
        if (::getaddrinfo(hostText->c_str(), nullptr, &hints, &found) != 0 || !found)
            return false;
        address->sin_addr = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
        ::freeaddrinfo(found);
    }
    address->sin_port = htons(port);
    return true;
}

std::uint32_t ControlTimeout() {
    return g_timeoutMs.load();
}

std::uint32_t SetControlTimeout(std::uint32_t milliseconds) {
    return g_timeoutMs.exchange(milliseconds);
}

} // namespace service
