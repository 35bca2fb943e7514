/*
 * Carries out one request over a fresh TCP connection: resolve the address, connect, send, and
 * receive once if a reply is wanted. The first step to fail ends the exchange. Only the time-out
 * is shared between calls, held in an atomic so that threads can read and change it concurrently.
 */
#include "service/ControlChannel.h"

#include "platform/GatewayNames.h"
#include "platform/Text.h"

#include <atomic>
#include <cstring>

namespace service {
namespace {

std::atomic<std::uint32_t> g_timeoutMs{kControlTimeoutMs};

} // namespace

bool SendControlRequest(std::string_view request, bool replyWanted, std::string* reply) {
    // Cleared before anything can fail, so no early return leaves an old reply behind.
    if (reply)
        reply->clear();
    platform::TcpConnection connection;
    std::uint16_t port = platform::ControlPort();
    if (port == 0)
        return false;
    platform::Ipv4Endpoint peer;
    std::string host(kControlHost);
    if (!ResolveControlAddress(&peer, port, &host))
        return false;
    // Read once, so a change midway does not affect this exchange. Connect, send and receive each
    // get the full bound: at 3000 ms they may take 9000 ms together.
    std::uint32_t timeout = g_timeoutMs.load();
    if (!connection.Connect(peer, timeout))
        return false;
    if (!connection.SendAll(request, timeout))
        return false;
    if (replyWanted) {
        char buffer[kMaxReplyBytes];
        std::size_t received = 0;
        if (!connection.ReceiveOnce(buffer, sizeof buffer, &received, timeout))
            return false;
        // The reply is a text: a zero byte ends it, as it ends the platform's receive buffer.
        if (reply)
            reply->assign(buffer, ::strnlen(buffer, received));
    }
    return true;
}

bool ResolveControlAddress(platform::Ipv4Endpoint* address, std::uint16_t port, std::string* hostText) {
    if (hostText->empty() && !platform::LocalHostName(hostText))
        return false;
    *address = {};
    bool found = platform::DecimalValue(*hostText) != 0 ? platform::ParseDottedAddress(*hostText, &address->address)
                                                        : platform::LookUpHostAddress(*hostText, &address->address);
    if (!found)
        return false;
    address->port = port;
    return true;
}

std::uint32_t ControlTimeout() {
    return g_timeoutMs.load();
}

std::uint32_t SetControlTimeout(std::uint32_t milliseconds) {
    return g_timeoutMs.exchange(milliseconds);
}

} // namespace service
