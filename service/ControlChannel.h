#pragma once
// The client of the gateway's control channel: one text request per TCP connection to the
// loopback address, and at most one reply of at most 1024 bytes.

#include "platform/Network.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace service {

inline constexpr std::string_view kStatRequest = "STAT";
inline constexpr std::string_view kExpireRequest = "EXPIRE";
inline constexpr std::string_view kStopRequest = "STOP";
/// The stop reply, compared without regard to letter case.
inline constexpr std::string_view kStoppingReply = "Stopping";
inline constexpr std::string_view kControlHost = "127.0.0.1";
/// A reply is whatever one receive of this many bytes returns.
constexpr std::size_t kMaxReplyBytes = 1024;
/// How long each step of an exchange (connect, send, receive) may take before the exchange counts
/// as failed, so that a gateway that hangs cannot freeze its caller.
constexpr std::uint32_t kControlTimeoutMs = 3000;

/// Sends `request` (its characters only: no terminator, no line end) to the control channel at
/// 127.0.0.1 and `platform::ControlPort()`. With `replyWanted`, receives once, at most 1024 bytes,
/// into `reply`, which ends at the first zero byte received, if any (a peer that closes without
/// answering gives an empty reply). The socket is closed on every path. False when the socket,
/// the address, the connection, the send or the receive fails or takes longer than the bound;
/// `reply` is then empty.
bool SendControlRequest(std::string_view request, bool replyWanted, std::string* reply = nullptr);

/// Fills `address` for `hostText` and `port`. An empty
/// `hostText` becomes the local host name first. A text whose leading decimal number is not 0 is
/// read as a dotted address; any other is looked up by name, taking the first IPv4 address.
bool ResolveControlAddress(platform::Ipv4Endpoint* address, std::uint16_t port, std::string* hostText);

/// The bound in force for each step of an exchange (kControlTimeoutMs unless lowered).
std::uint32_t ControlTimeout();
/// Changes the bound (for tests of the time-out); returns the previous one.
std::uint32_t SetControlTimeout(std::uint32_t milliseconds);

} // namespace service
