#pragma once
// The sockets the system uses: one TCP client connection to an IPv4 address with a bounded wait on
// every step, the host and service look-ups and the dotted-address reading of the platform's
// socket library. Addresses and ports are plain numbers in host byte order here; the byte order of
// the wire is the backend's affair.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// An IPv4 address (first octet most significant) and a port.
struct Ipv4Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

/// The local host name; false when the system cannot tell it.
bool LocalHostName(std::string* name);

/// A dotted address as the socket library's reading of it accepts it ("127.1" and "0x7f.1"
/// included); false when it is none.
bool ParseDottedAddress(const std::string& text, std::uint32_t* address);

/// The first IPv4 address of a host name; false when it has none.
bool LookUpHostAddress(const std::string& name, std::uint32_t* address);

/// Every IPv4 address of a host name, in the resolver's order, added to `addresses`; false when
/// the name could not be looked up.
bool LookUpHostAddresses(const std::string& name, std::vector<std::uint32_t>* addresses);

/// The IPv4 addresses of this machine's interfaces (loopback included).
std::vector<std::uint32_t> LocalAddresses();

/// What binding a port on all addresses tells.
enum class PortBinding {
    Free,
    InUse,       ///< another program holds it
    NeedsRights, ///< refused for want of rights (a port below 1024 for an ordinary user)
    Unknown,     ///< the probe itself failed
};

/// Binds `port` on all addresses as a server would and lets it go at once: TCP with the address
/// reused (a port left in TIME_WAIT is not in use) and listening, or UDP.
PortBinding TryBindPort(int port, bool udp);

/// The port of a service name ("smtp") for `protocol` ("tcp" or "udp"), as the system's services
/// database gives it, whatever the name's letter case; false when the name is unknown.
bool LookUpServicePort(const std::string& name, const char* protocol, std::uint16_t* port);

/// One TCP client connection. Each step waits at most the given time and then fails; the socket
/// is closed when the object goes.
class TcpConnection {
public:
    TcpConnection();
    TcpConnection(const TcpConnection&) = delete;
    TcpConnection& operator=(const TcpConnection&) = delete;
    ~TcpConnection();

    bool Connect(const Ipv4Endpoint& peer, std::uint32_t timeoutMs);
    /// Sends all of `data`.
    bool SendAll(std::string_view data, std::uint32_t timeoutMs);
    /// One receive of at most `size` bytes into `buffer`; `*received` is 0 when the peer closed.
    bool ReceiveOnce(char* buffer, std::size_t size, std::size_t* received, std::uint32_t timeoutMs);

private:
    struct Socket;
    using Deadline = std::chrono::steady_clock::time_point;
    static Deadline After(std::uint32_t timeoutMs);

    // The waits and the loops around them are the same on every platform (Network.cpp); each
    // backend makes these calls of its system.
    /// What SendSome and ReceiveSome answer when the socket is not ready for now.
    static constexpr std::ptrdiff_t kNotReady = -2;
    /// One send of the start of `data`: the bytes sent, kNotReady, or -1 when it failed.
    std::ptrdiff_t SendSome(std::string_view data);
    /// One receive into `buffer`: the bytes received (0 when the peer closed), kNotReady, or -1.
    std::ptrdiff_t ReceiveSome(char* buffer, std::size_t size);
    /// Waits until the socket is writable (`write`) or readable, or the deadline passes.
    bool WaitReady(bool write, Deadline deadline);

    std::unique_ptr<Socket> m_socket;
};

} // namespace platform
