#pragma once
// A scripted peer on the control channel: listens on a free port of 127.0.0.1 (chosen by the
// system, so parallel tests never collide), makes it the control port through NORVO_CONTROL_PORT
// for its lifetime, and answers each connection with the handler a test gives.

#include "platform/linux/UniqueFd.h"
#include "tests/service/Fakes.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace service_test {

class ControlPeer {
public:
    /// Called on the peer's thread with the connection and the bytes of the request.
    using Handler = std::function<void(ControlPeer& peer, int connection, const std::string& request)>;

    explicit ControlPeer(Handler handler) : m_handler(std::move(handler)) {
        m_listener.Reset(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(m_listener.Get(), 8) != 0 ||
            ::getsockname(m_listener.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
            ADD_FAILURE() << "cannot listen";
        m_port = ntohs(address.sin_port);
        int pipeFds[2];
        if (::pipe2(pipeFds, O_CLOEXEC) != 0)
            ADD_FAILURE() << "pipe";
        m_stopRead.Reset(pipeFds[0]);
        m_stopWrite.Reset(pipeFds[1]);
        m_env = std::make_unique<ScopedEnv>("NORVO_CONTROL_PORT", std::to_string(m_port));
        m_thread = std::thread([this] { Serve(); });
    }
    ControlPeer(const ControlPeer&) = delete;
    ControlPeer& operator=(const ControlPeer&) = delete;
    ~ControlPeer() {
        char c = 0;
        (void)!::write(m_stopWrite.Get(), &c, 1);
        m_thread.join();
    }

    std::uint16_t Port() const { return m_port; }
    /// The requests received so far, after waiting (up to ten seconds) for `atLeast` of them.
    std::vector<std::string> Requests(std::size_t atLeast = 0) {
        std::unique_lock lock(m_mutex);
        m_received.wait_for(lock, std::chrono::seconds(10), [&] { return m_requests.size() >= atLeast; });
        return m_requests;
    }
    /// Blocks the handler until the peer is destroyed (a gateway that never answers).
    void WaitForEnd() {
        pollfd entry{m_stopRead.Get(), POLLIN, 0};
        ::poll(&entry, 1, -1);
    }

    static Handler Reply(std::string text) {
        return [text](ControlPeer&, int connection, const std::string&) {
            (void)!::send(connection, text.data(), text.size(), MSG_NOSIGNAL);
        };
    }
    static Handler NeverAnswer() {
        return [](ControlPeer& peer, int, const std::string&) { peer.WaitForEnd(); };
    }
    static Handler CloseSilently() {
        return [](ControlPeer&, int, const std::string&) {};
    }

private:
    void Serve() {
        for (;;) {
            pollfd entries[2] = {{m_listener.Get(), POLLIN, 0}, {m_stopRead.Get(), POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 || (entries[1].revents & POLLIN))
                return;
            platform::UniqueFd connection(::accept4(m_listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
            if (!connection)
                continue;
            std::string request = ReadRequest(connection.Get());
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            m_received.notify_all();
            m_handler(*this, connection.Get(), request);
        }
    }

    // The request's bytes: what arrives until the client closes its side or pauses for 100 ms.
    static std::string ReadRequest(int connection) {
        std::string request;
        int wait = 2000;
        for (;;) {
            pollfd entry{connection, POLLIN, 0};
            if (::poll(&entry, 1, wait) <= 0)
                return request;
            char buffer[256];
            ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                return request;
            request.append(buffer, static_cast<std::size_t>(n));
            wait = 100;
        }
    }

    Handler m_handler;
    platform::UniqueFd m_listener, m_stopRead, m_stopWrite;
    std::uint16_t m_port = 0;
    std::unique_ptr<ScopedEnv> m_env;
    std::mutex m_mutex;
    std::condition_variable m_received;
    std::vector<std::string> m_requests;
    std::thread m_thread;
};

} // namespace service_test
