// The waits of a TCP connection, the same on every platform: each step has its deadline, and a
// socket that is not ready is waited on until then.
#include "platform/Network.h"

namespace platform {

TcpConnection::Deadline TcpConnection::After(std::uint32_t timeoutMs) {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
}

bool TcpConnection::SendAll(std::string_view data, std::uint32_t timeoutMs) {
    const Deadline deadline = After(timeoutMs);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const std::ptrdiff_t n = SendSome(data.substr(sent));
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n != kNotReady || !WaitReady(true, deadline))
            return false;
    }
    return true;
}

bool TcpConnection::ReceiveOnce(char* buffer, std::size_t size, std::size_t* received, std::uint32_t timeoutMs) {
    const Deadline deadline = After(timeoutMs);
    for (;;) {
        if (!WaitReady(false, deadline))
            return false;
        const std::ptrdiff_t n = ReceiveSome(buffer, size);
        if (n >= 0) {
            *received = static_cast<std::size_t>(n);
            return true;
        }
        if (n != kNotReady)
            return false;
    }
}

} // namespace platform
