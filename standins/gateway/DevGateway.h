#pragma once
// The development gateway: a small stand-in for the gateway program, outside the system, so that
// the service controller and the control-channel client have a real peer on this platform. It
// holds the running marker while it runs and serves the control channel on the loopback address,
// one request per connection:
//   "STAT"   answered with a short statistics text of its own;
//   "EXPIRE" no answer; deletes the cached documents older than "DaysCached" days below "CacheDir"
//            and writes how many to its log;
//   "STOP"   answered with "Stopping", then it ends and releases the marker;
//   anything else is closed without an answer.
// It moves no traffic.

#include "store/ResourceRecord.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gateway {

class GatewayLog;

inline constexpr std::string_view kStatRequest = "STAT";
inline constexpr std::string_view kExpireRequest = "EXPIRE";
inline constexpr std::string_view kStopRequest = "STOP";
inline constexpr std::string_view kStoppingReply = "Stopping";
/// Clients take one receive of this many bytes; the statistics text never exceeds it.
constexpr std::size_t kMaxReplyBytes = 1024;
/// How long a client may take to send its request, and the gateway to send its answer.
constexpr int kExchangeTimeoutMs = 3000;

/// What the gateway reads from the settings store when it starts.
struct GatewaySettings {
    std::string cacheDir;                        // "CacheDir" under "\Cache", as stored; empty when missing
    std::int32_t daysCached = -1;                // "DaysCached" under "\Cache"; -1 when missing
    std::vector<store::ResourceRecord> services; // "Resources" under "\Resources"
    bool defaultServices = false;                // "\Resources" is missing: the list the sheet would show
};

/// Reads the settings from the current store.
GatewaySettings ReadGatewaySettings();

/// The answer to "STAT", at most kMaxReplyBytes bytes (a long service list ends with a count of
/// the services left out).
std::string FormatStatistics(const GatewaySettings& settings, std::chrono::seconds uptime, std::uint64_t served,
                             std::uint16_t port);

enum class RequestKind { Stat, Expire, Stop, Incomplete, Other };
/// What the bytes received so far are: one of the requests exactly, the beginning of one (more
/// may come), or anything else.
RequestKind ClassifyRequest(std::string_view received);

class DevGateway {
public:
    DevGateway(GatewayLog& log, std::string storePath);
    /// Takes the running marker (refusing when another instance holds it), reads the store,
    /// listens on 127.0.0.1 and the control port, and serves until "STOP" or SIGTERM, SIGINT or
    /// SIGHUP. Returns the process exit status.
    int Run();

private:
    enum class Outcome { Continue, Stop };
    Outcome Serve(int connection);

    GatewayLog& m_log;
    std::string m_storePath;
    GatewaySettings m_settings;
    std::uint16_t m_port = 0;
    std::uint64_t m_served = 0;
    std::chrono::steady_clock::time_point m_started;
};

} // namespace gateway
