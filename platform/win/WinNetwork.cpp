// The sockets on Windows: Winsock, non-blocking sockets waited on with select.

#include "platform/Network.h"

#include <winsock2.h>

#include <chrono>
#include <cstring>

namespace platform {
namespace {

/// Winsock started for the life of the object (the library counts the starts).
class Winsock {
public:
    // Asks for Winsock version 1.1. WSAStartup answers zero on success, and only then does the
    // destructor call WSACleanup, so the count of starts stays balanced.
    Winsock() : m_started(WSAStartup(MAKEWORD(1, 1), &m_data) == 0) {}
    // A copy would run WSACleanup a second time for a single start.
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;
    ~Winsock() {
        if (m_started)
            WSACleanup();
    }
    explicit operator bool() const { return m_started; }

private:
    WSADATA m_data{};
    bool m_started;
};

} // namespace

bool LocalHostName(std::string* name) {
    Winsock winsock;
    char buffer[256] = {};
    // The last byte is kept out of the call and stays zero, so the name is terminated even when it
    // fills the rest.
    if (!winsock || gethostname(buffer, sizeof buffer - 1) != 0)
        return false;
    *name = buffer;
    return true;
}

bool ParseDottedAddress(const std::string& text, std::uint32_t* address) {
    // inet_addr reads the same forms as the POSIX reading ("127.1", "0x7f.1") but answers
    // INADDR_NONE both for a bad text and for 255.255.255.255 itself.
    unsigned long parsed = inet_addr(text.c_str());
    if (parsed == INADDR_NONE && text != "255.255.255.255")
        return false;
    *address = ntohl(parsed);
    return true;
}

bool LookUpHostAddress(const std::string& name, std::uint32_t* address) {
    Winsock winsock;
    if (!winsock)
        return false;
    // The result lives in storage that Winsock owns and reuses: it is never freed here, and the
    // address is copied out while `winsock` still holds the library started.
    const hostent* host = gethostbyname(name.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list || !host->h_addr_list[0])
        return false;
    in_addr first{};
    std::memcpy(&first, host->h_addr_list[0], sizeof first);
    *address = ntohl(first.s_addr);
    return true;
}

bool LookUpHostAddresses(const std::string& name, std::vector<std::uint32_t>* addresses) {
    Winsock winsock;
    if (!winsock)
        return false;
    const hostent* host = gethostbyname(name.c_str());
    if (!host || host->h_addrtype != AF_INET || !host->h_addr_list)
        return false;
    // A null pointer ends the list. Addresses are appended, so what the caller already put in the
    // vector stays in front; LocalAddresses relies on this to keep the loopback first.
    for (char** entry = host->h_addr_list; *entry; ++entry) {
        in_addr one{};
        std::memcpy(&one, *entry, sizeof one);
        addresses->push_back(ntohl(one.s_addr));
    }
    return true;
}

// Winsock 1.1 names no interfaces: the addresses of the machine's own name, and the loopback.
std::vector<std::uint32_t> LocalAddresses() {
    // The loopback in host byte order, like the looked-up addresses. It is the whole answer when
    // the machine's name cannot be read or looked up.
    std::vector<std::uint32_t> own{0x7F000001};
    std::string name;
    if (LocalHostName(&name))
        LookUpHostAddresses(name, &own);
    return own;
}

// The port is held only for the length of the probe, so Free describes that moment and reserves
// nothing.
PortBinding TryBindPort(int port, bool udp) {
    Winsock winsock;
    if (!winsock)
        return PortBinding::Unknown;
    SOCKET s = socket(AF_INET, udp ? SOCK_DGRAM : SOCK_STREAM, 0);
    if (s == INVALID_SOCKET)
        return PortBinding::Unknown;
    // No SO_REUSEADDR: on Windows it would let the bind take a port another program holds.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port));
    int result = bind(s, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A TCP port must also accept a listen to count as free; a failure here replaces the bind's
    // result and is sorted by the same error codes below.
    if (result == 0 && !udp)
        result = listen(s, 1);
    // Read before closesocket, which may change the last error.
    const int error = result == 0 ? 0 : WSAGetLastError();
    closesocket(s);
    if (result == 0)
        return PortBinding::Free;
    if (error == WSAEADDRINUSE)
        return PortBinding::InUse;
    if (error == WSAEACCES)
        return PortBinding::NeedsRights;
    return PortBinding::Unknown;
}

bool LookUpServicePort(const std::string& name, const char* protocol, std::uint16_t* port) {
    Winsock winsock;
    if (!winsock)
        return false;
    const servent* found = getservbyname(name.c_str(), protocol);
    if (!found)
        return false;
    *port = ntohs(static_cast<u_short>(found->s_port));
    return true;
}

struct TcpConnection::Socket {
    Winsock winsock;
    SOCKET s = INVALID_SOCKET;
    // The body closes the socket before the members are destroyed, so WSACleanup in `winsock`
    // comes after closesocket.
    ~Socket() {
        if (s != INVALID_SOCKET)
            closesocket(s);
    }
};

TcpConnection::TcpConnection() : m_socket(std::make_unique<Socket>()) {
    if (!m_socket->winsock)
        return;
    m_socket->s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    u_long nonBlocking = 1;
    // A socket that stayed blocking could hold Connect past its timeout, so it is given up.
    // Resetting `s` makes Connect return false and keeps the destructor from closing it twice.
    if (m_socket->s != INVALID_SOCKET && ioctlsocket(m_socket->s, FIONBIO, &nonBlocking) != 0) {
        closesocket(m_socket->s);
        m_socket->s = INVALID_SOCKET;
    }
}

TcpConnection::~TcpConnection() = default;

bool TcpConnection::Connect(const Ipv4Endpoint& peer, std::uint32_t timeoutMs) {
    SOCKET s = m_socket->s;
    if (s == INVALID_SOCKET)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(peer.address);
    address.sin_port = htons(peer.port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return true;
    // On a non-blocking socket this error means the connection is under way; WaitReady then waits
    // until it is writable or has failed.
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return false;
    return WaitReady(true, After(timeoutMs));
}

// A failed connection shows in the exception set.
bool TcpConnection::WaitReady(bool write, Deadline deadline) {
    const SOCKET s = m_socket->s;
    // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero waits. A deadline missed
    // by 0.4 ms rounds to 0 and still gets one poll; missed by 1 ms or more, it returns false.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() < 0)
        return false;
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    // Whole seconds, then the rest in microseconds: 1500 ms becomes 1 and 500000.
    timeval wait{static_cast<long>(left.count() / 1000), static_cast<long>(left.count() % 1000 * 1000)};
    // Winsock ignores the first argument. On return the sets keep only the sockets that are
    // signalled, which the next line tests; a timeout gives 0.
    int n = select(0, write ? nullptr : &ready, write ? &ready : nullptr, &failed, &wait);
    return n > 0 && FD_ISSET(s, &ready) && !FD_ISSET(s, &failed);
}

// May take fewer bytes than given, so the caller sends the rest from the returned count on.
// kNotReady means the send would have blocked, -1 any other error.
std::ptrdiff_t TcpConnection::SendSome(std::string_view data) {
    const int n = send(m_socket->s, data.data(), static_cast<int>(data.size()), 0);
    if (n != SOCKET_ERROR)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kNotReady : -1;
}

// Zero for a non-empty buffer means the peer has closed its side, which differs from kNotReady,
// where nothing has arrived yet.
std::ptrdiff_t TcpConnection::ReceiveSome(char* buffer, std::size_t size) {
    const int n = recv(m_socket->s, buffer, static_cast<int>(size), 0);
    if (n != SOCKET_ERROR)
        return n;
    return WSAGetLastError() == WSAEWOULDBLOCK ? kNotReady : -1;
}

} // namespace platform
