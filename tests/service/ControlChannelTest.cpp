// The control-channel client against a scripted peer on a port of its own.

#include "service/ControlChannel.h"

#include "platform/GatewayNames.h"
#include "tests/service/ControlPeer.h"
#include "tests/service/Fakes.h"

#include <arpa/inet.h>
#include <chrono>
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using namespace service;
using namespace service_test;

int OpenDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir))
            ++count;
        ::closedir(dir);
    }
    return count;
}

/// Lowers the exchange bound for a scope.
class ScopedControlTimeout {
public:
    explicit ScopedControlTimeout(std::uint32_t ms) : m_previous(SetControlTimeout(ms)) {}
    ~ScopedControlTimeout() { SetControlTimeout(m_previous); }

private:
    std::uint32_t m_previous;
};

TEST(ControlChannelTest, SendsTheRequestCharactersOnlyAndTakesTheReply) {
    ControlPeer peer(ControlPeer::Reply("Uptime: 5 s\r\nRequests: 1\r\n"));
    std::string reply = "sentinel";
    ASSERT_TRUE(SendControlRequest("STAT", true, &reply));
    EXPECT_EQ(reply, "Uptime: 5 s\r\nRequests: 1\r\n");
    EXPECT_EQ(peer.Requests(1), std::vector<std::string>{"STAT"});
}

TEST(ControlChannelTest, RequestWithoutReplyOnlySends) {
    ControlPeer peer(ControlPeer::CloseSilently());
    std::string reply = "sentinel";
    ASSERT_TRUE(SendControlRequest("EXPIRE", false, &reply));
    EXPECT_EQ(reply, "");
    // The peer read until the client closed: exactly the six bytes, no terminator, no line end.
    EXPECT_EQ(peer.Requests(1), std::vector<std::string>{"EXPIRE"});
}

// One receive of at most 1024 bytes: a reply of 1024 is taken whole, a longer one cut there.
TEST(ControlChannelTest, ReplyIsOneReceiveOfAtMost1024Bytes) {
    for (std::size_t size :
         {std::size_t{1}, std::size_t{1023}, std::size_t{1024}, std::size_t{1025}, std::size_t{1500}}) {
        std::string text;
        for (std::size_t i = 0; i < size; ++i)
            text += static_cast<char>('a' + i % 26);
        ControlPeer peer(ControlPeer::Reply(text));
        std::string reply;
        ASSERT_TRUE(SendControlRequest("STAT", true, &reply)) << size;
        EXPECT_EQ(reply, text.substr(0, 1024)) << size;
    }
}

// The reply is a text: a zero byte ends it, so a reply that begins with one is empty.
TEST(ControlChannelTest, ZeroByteEndsTheReply) {
    const struct {
        std::string sent;
        std::string reply;
    } cases[] = {{std::string("Uptime: 5 s\0\x01\x02", 14), "Uptime: 5 s"},
                 {std::string("Stopping\0", 9), "Stopping"},
                 {std::string("\0Stopping", 9), ""}};
    for (const auto& c : cases) {
        ControlPeer peer(ControlPeer::Reply(c.sent));
        std::string reply = "sentinel";
        ASSERT_TRUE(SendControlRequest("STAT", true, &reply));
        EXPECT_EQ(reply, c.reply);
    }
}

TEST(ControlChannelTest, PeerClosingWithoutAnswerGivesAnEmptyReply) {
    ControlPeer peer(ControlPeer::CloseSilently());
    std::string reply = "sentinel";
    EXPECT_TRUE(SendControlRequest("STAT", true, &reply));
    EXPECT_EQ(reply, "");
}

TEST(ControlChannelTest, RefusedConnectionFails) {
    // A bound socket that does not listen refuses every connection to its port.
    platform::UniqueFd closedPort(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(closedPort.Get(), reinterpret_cast<sockaddr*>(&address), size), 0);
    ASSERT_EQ(::getsockname(closedPort.Get(), reinterpret_cast<sockaddr*>(&address), &size), 0);
    ScopedEnv port("NORVO_CONTROL_PORT", std::to_string(ntohs(address.sin_port)));
    std::string reply = "sentinel";
    EXPECT_FALSE(SendControlRequest("STAT", true, &reply));
    EXPECT_EQ(reply, "");
    EXPECT_FALSE(SendControlRequest("EXPIRE", false));
}

TEST(ControlChannelTest, PortThatIsNoPortFailsWithoutConnecting) {
    for (const char* value : {"abc", "0", "65536", "12x", "-5", "999999"}) {
        ScopedEnv port("NORVO_CONTROL_PORT", value);
        EXPECT_EQ(platform::ControlPort(), 0) << value;
        EXPECT_FALSE(SendControlRequest("STAT", true)) << value;
    }
    {
        ScopedEnv port("NORVO_CONTROL_PORT", "");
        EXPECT_EQ(platform::ControlPort(), 38121);
    }
    ScopedEnv port("NORVO_CONTROL_PORT", std::nullopt);
    EXPECT_EQ(platform::ControlPort(), 38121);
}

// A peer that accepts and never answers costs the bound, then the exchange fails.
TEST(ControlChannelTest, SilentPeerFailsAfterTheBound) {
    ScopedControlTimeout bound(300);
    ControlPeer peer(ControlPeer::NeverAnswer());
    auto start = std::chrono::steady_clock::now();
    std::string reply = "sentinel";
    EXPECT_FALSE(SendControlRequest("STAT", true, &reply));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(reply, "");
    EXPECT_GE(elapsed, std::chrono::milliseconds(300));
    EXPECT_LT(elapsed, std::chrono::seconds(10));
}

// The real bound: a few seconds, and finite.
TEST(ControlChannelTest, RealBoundIsAFewSeconds) {
    EXPECT_EQ(ControlTimeout(), kControlTimeoutMs);
    EXPECT_GE(kControlTimeoutMs, 1000u);
    EXPECT_LE(kControlTimeoutMs, 10000u);
    ControlPeer peer(ControlPeer::NeverAnswer());
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendControlRequest("STAT", true));
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(kControlTimeoutMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(kControlTimeoutMs) + std::chrono::seconds(10));
}

// The socket is closed on every path: success, no answer, refused, no port. (Counted once the
// peers, whose accepted connections live in this process too, are gone.)
TEST(ControlChannelTest, SocketIsClosedOnEveryPath) {
    int before = OpenDescriptors();
    {
        ControlPeer peer(ControlPeer::Reply("x"));
        EXPECT_TRUE(SendControlRequest("STAT", true));
        EXPECT_TRUE(SendControlRequest("EXPIRE", false));
        EXPECT_EQ(peer.Requests(2).size(), 2u);
    }
    {
        ScopedControlTimeout bound(100);
        ControlPeer peer(ControlPeer::NeverAnswer());
        EXPECT_FALSE(SendControlRequest("STAT", true));
    }
    {
        ScopedEnv port("NORVO_CONTROL_PORT", "1");
        EXPECT_FALSE(SendControlRequest("STAT", true));
    }
    {
        ScopedEnv port("NORVO_CONTROL_PORT", "none");
        EXPECT_FALSE(SendControlRequest("STAT", true));
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

TEST(ResolveControlAddressTest, DottedAddressAndPort) {
    platform::Ipv4Endpoint address;
    std::string host = "127.0.0.1";
    ASSERT_TRUE(ResolveControlAddress(&address, 38121, &host));
    EXPECT_EQ(address.address, 0x7F000001u);
    EXPECT_EQ(address.port, 38121);

    host = "10.1.2.3";
    ASSERT_TRUE(ResolveControlAddress(&address, 1, &host));
    EXPECT_EQ(address.address, 0x0A010203u);
    EXPECT_EQ(address.port, 1);
}

TEST(ResolveControlAddressTest, LeadingNumberMeansDottedAddress) {
    platform::Ipv4Endpoint address;
    for (const char* bad : {"300.1.1.1", "1.2.3.4.5", "127.0.0.1x"}) {
        std::string host = bad;
        EXPECT_FALSE(ResolveControlAddress(&address, 1, &host)) << bad;
    }
}

TEST(ResolveControlAddressTest, NameIsLookedUp) {
    platform::Ipv4Endpoint address;
    std::string host = "localhost";
    ASSERT_TRUE(ResolveControlAddress(&address, 80, &host));
    EXPECT_EQ(address.address >> 24, 127u);
}

TEST(ResolveControlAddressTest, EmptyHostBecomesTheLocalHostName) {
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    platform::Ipv4Endpoint address;
    std::string host;
    ResolveControlAddress(&address, 80, &host); // whether the name resolves depends on the machine
    EXPECT_EQ(host, name);
}

} // namespace
