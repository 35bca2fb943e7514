/*
 * Serves control requests on a loopback port, one connection at a time on one thread. Run claims
 * the running marker, reads the settings, listens, and hands each accepted connection to Serve,
 * whose outcome decides whether the loop goes on. Serve collects bytes until ClassifyRequest
 * settles what they are, then sends statistics, expires cached documents or stops. The settings
 * are read once, so a store change shows only after a restart.
 */
#include "standins/gateway/DevGateway.h"

#include "standins/gateway/CacheExpiry.h"
#include "standins/gateway/GatewayLog.h"
#include "platform/Clock.h"
#include "platform/GatewayNames.h"
#include "platform/Registry.h"
#include "platform/RunningMarker.h"
#include "platform/linux/UniqueFd.h"
#include "store/ConfigStore.h"
#include "store/ProtocolKind.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace gateway {
namespace {

using platform::UniqueFd;

// Zero means that no signal has come. The handler only sets this, as little else is allowed inside
// one; Run does the logging and the ending.
volatile std::sig_atomic_t g_signal = 0;

extern "C" void OnTerminate(int signal) {
    g_signal = signal;
}

// A probe of the service controller holds the marker's name for an instant; a second gateway
// holds it for good. Trying a few times over a quarter second tells the two apart.
constexpr int kMarkerAttempts = 12;
constexpr std::uint32_t kMarkerRetryMs = 20;

// The kind's display name wins, then its short name, then its number, so an unknown kind still
// gets a line such as "8080 -> host:80  kind 99".
std::string Describe(const store::ResourceRecord& r) {
    const store::ProtocolKindInfo* kind = store::FindProtocolKind(r.kind);
    std::string name;
    if (kind && !kind->displayName.empty())
        name = std::string(kind->displayName);
    else if (kind && kind->shortName)
        name = std::string(*kind->shortName);
    else
        name = "kind " + std::to_string(r.kind);
    return "  " + std::to_string(r.fromPort) + " -> " + r.hostText + ":" + std::to_string(r.toPort) + "  " + name +
           "\n";
}

// Hours are not wrapped into days: 3725 seconds give 1:02:05 and 90000 give 25:00:00.
std::string Uptime(std::chrono::seconds uptime) {
    long long s = uptime.count();
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

bool SendAll(int fd, std::string_view data) {
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from there. MSG_NOSIGNAL turns
        // a closed peer into an error return; without it SIGPIPE could end the process. With the
        // send timeout set in Serve, a peer that stops reading also ends in the failure return.
        ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

UniqueFd Listen(std::uint16_t port, std::string* why) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd) {
        *why = std::strerror(errno);
        return {};
    }
    // Lets a restarted gateway bind while connections of the last one still linger in TIME_WAIT.
    int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), 16) != 0) {
        *why = std::strerror(errno);
        return {};
    }
    return fd;
}

GatewaySettings LoadSettings(const std::string& storePath, GatewayLog& log) {
    std::string error;
    std::unique_ptr<platform::Registry> registry =
        platform::OpenSqliteRegistry(storePath, &error, platform::StoreMode::ReadOnly);
    if (!registry) {
        log.Write("cannot read the " + error + "; serving the default services");
        GatewaySettings settings;
        settings.services = store::DefaultResourceRecords();
        settings.defaultServices = true;
        return settings;
    }
    // The registry is current only while the settings are read. This function owns it and destroys
    // it on return, so the pointer must be cleared before that.
    platform::SetCurrentRegistry(registry.get());
    GatewaySettings settings = ReadGatewaySettings();
    platform::SetCurrentRegistry(nullptr);
    return settings;
}

} // namespace

GatewaySettings ReadGatewaySettings() {
    GatewaySettings settings;
    {
        store::ConfigKey cache;
        if (cache.Open(platform::KEY_READ, store::kCacheSuffix)) {
            store::ReadConfigString(cache.Get(), "CacheDir", &settings.cacheDir);
            settings.daysCached = static_cast<std::int32_t>(store::ReadConfigDword(cache.Get(), "DaysCached"));
        }
    }
    store::ConfigKey resources;
    if (resources.Open(platform::KEY_READ, store::kResourcesSuffix)) {
        std::vector<std::uint8_t> bytes;
        // A key that opens but holds no readable value does not bring the defaults; only a key
        // that fails to open does. An empty service list is therefore possible.
        if (store::ReadConfigBinary(resources.Get(), store::kResourcesValue, &bytes))
            store::DecodeResourceRecords(bytes, &settings.services);
    } else {
        settings.services = store::DefaultResourceRecords();
        settings.defaultServices = true;
    }
    return settings;
}

std::string FormatStatistics(const GatewaySettings& settings, std::chrono::seconds uptime, std::uint64_t served,
                             std::uint16_t port) {
    std::string text = "Norvo development gateway (a stand-in for tests and demos; it moves no traffic)\n";
    text += "Uptime: " + Uptime(uptime) + "\n";
    text += "Requests served: " + std::to_string(served) + "\n";
    text += "Control channel: 127.0.0.1:" + std::to_string(port) + "\n";
    text += "Services configured: " + std::to_string(settings.services.size()) +
            (settings.defaultServices ? " (defaults)\n" : "\n");
    const std::size_t count = settings.services.size();
    auto more = [](std::size_t left) { return "  ... and " + std::to_string(left) + " more\n"; };
    for (std::size_t i = 0; i < count; ++i) {
        // Each line keeps room for the "more" line that would follow it, so that one always fits.
        std::string line = Describe(settings.services[i]);
        // With three services, the first line needs its own length plus that of "... and 2 more",
        // while the last needs only its own. A line that does not fit is replaced by a count that
        // includes it: stopping at i = 1 of 3 ends the text with "... and 2 more".
        std::size_t needed = line.size() + (i + 1 < count ? more(count - i - 1).size() : 0);
        if (text.size() + needed > kMaxReplyBytes) {
            text += more(count - i);
            break;
        }
        text += line;
    }
    // The loop measures the service lines but not the heading, so this cut is what bounds the
    // reply in every case.
    return text.substr(0, kMaxReplyBytes);
}

// Whole requests are matched before prefixes, since a whole request is also a prefix of itself and
// would otherwise stay Incomplete. For "STAT", the bytes "STA" are Incomplete and "STATX" is
// Other. Empty input is Incomplete too, as every request begins with it.
RequestKind ClassifyRequest(std::string_view received) {
    if (received == kStatRequest)
        return RequestKind::Stat;
    if (received == kExpireRequest)
        return RequestKind::Expire;
    if (received == kStopRequest)
        return RequestKind::Stop;
    for (std::string_view request : {kStatRequest, kExpireRequest, kStopRequest}) {
        if (request.starts_with(received))
            return RequestKind::Incomplete;
    }
    return RequestKind::Other;
}

DevGateway::DevGateway(GatewayLog& log, std::string storePath) : m_log(log), m_storePath(std::move(storePath)) {}

// Returns 0 after a stop request or a termination signal, and 1 when start-up or waiting fails.
// The marker is taken first, so a second gateway ends before it reads the store or tries the port.
int DevGateway::Run() {
    m_started = std::chrono::steady_clock::now();
    const std::string markerName = platform::RunningMarkerName();
    std::unique_ptr<platform::HeldMarker> marker;
    platform::MarkerStatus status = platform::MarkerStatus::Failed;
    for (int attempt = 0; attempt < kMarkerAttempts; ++attempt) {
        status = platform::CurrentMarkerSpace().Create(markerName, &marker);
        if (status != platform::MarkerStatus::AlreadyExists)
            break;
        platform::CurrentClock().Sleep(kMarkerRetryMs);
    }
    if (status == platform::MarkerStatus::AlreadyExists) {
        m_log.Write("another gateway holds the running marker \"" + markerName + "\"; this one ends");
        std::fprintf(stderr, "Zelta.exe: another gateway is running (marker \"%s\")\n", markerName.c_str());
        return 1;
    }
    if (status != platform::MarkerStatus::Created) {
        m_log.Write("cannot create the running marker \"" + markerName + "\"");
        return 1;
    }

    m_port = platform::ControlPort();
    if (m_port == 0) {
        m_log.Write("NORVO_CONTROL_PORT is not a port number from 1 to 65535");
        return 1;
    }
    m_settings = LoadSettings(m_storePath, m_log);

    // Termination signals are taken only inside ppoll, so that none is lost between the check
    // and the wait.
    struct sigaction action {};
    action.sa_handler = OnTerminate;
    sigemptyset(&action.sa_mask);
    sigset_t blocked, waiting;
    sigemptyset(&blocked);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) {
        ::sigaction(s, &action, nullptr);
        sigaddset(&blocked, s);
    }
    ::sigprocmask(SIG_BLOCK, &blocked, &waiting);
    // The earlier mask may itself have blocked these signals; taking them out makes sure that
    // ppoll lets them through.
    sigdelset(&waiting, SIGTERM);
    sigdelset(&waiting, SIGINT);
    sigdelset(&waiting, SIGHUP);

    std::string why;
    UniqueFd listener = Listen(m_port, &why);
    if (!listener) {
        m_log.Write("cannot listen on 127.0.0.1:" + std::to_string(m_port) + ": " + why);
        return 1;
    }
    m_log.Write("running: pid " + std::to_string(::getpid()) + ", control channel 127.0.0.1:" + std::to_string(m_port) +
                ", marker \"" + markerName + "\", store " + m_storePath + ", " +
                std::to_string(m_settings.services.size()) + " services");

    for (;;) {
        pollfd entry{listener.Get(), POLLIN, 0};
        int n = ::ppoll(&entry, 1, nullptr, &waiting);
        // Checked before n, because a signal makes ppoll fail with EINTR. One that arrives during
        // Serve stays pending until the next wait, so a request under way is finished first.
        if (g_signal != 0) {
            m_log.Write("ended by signal " + std::to_string(static_cast<int>(g_signal)));
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_log.Write(std::string("cannot wait for connections: ") + std::strerror(errno));
            return 1;
        }
        UniqueFd connection(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        if (Serve(connection.Get()) == Outcome::Stop)
            break;
    }
    // The port goes before the marker: whoever sees the marker gone may start the next gateway.
    listener.Reset();
    marker.reset();
    m_log.Write("stopped");
    return 0;
}

DevGateway::Outcome DevGateway::Serve(int connection) {
    timeval timeout{kExchangeTimeoutMs / 1000, (kExchangeTimeoutMs % 1000) * 1000};
    ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    // One deadline covers the whole request, so a client that sends a byte at a time cannot hold
    // up the loop beyond it.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExchangeTimeoutMs);

    std::string received;
    RequestKind kind = RequestKind::Incomplete;
    while (kind == RequestKind::Incomplete) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        pollfd entry{connection, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&entry, 1, static_cast<int>(left.count())) <= 0)
            break;
        char buffer[64];
        ssize_t n = ::recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<std::size_t>(n));
        // A request may come in pieces, so all the bytes so far are classified again after each
        // read. If time runs out or the peer closes first, the kind stays Incomplete and the
        // connection is ignored.
        kind = ClassifyRequest(received);
    }

    switch (kind) {
    case RequestKind::Stat: {
        // Counted before the text is made, so the reply includes the request it answers: a first
        // STAT shows 1.
        ++m_served;
        auto uptime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - m_started);
        SendAll(connection, FormatStatistics(m_settings, uptime, m_served, m_port));
        return Outcome::Continue;
    }
    // This request gets no reply: the connection is shut down before the work, so the client does
    // not wait while files are deleted. Later connections queue at the listener meanwhile.
    case RequestKind::Expire: {
        ++m_served;
        ::shutdown(connection, SHUT_RDWR);
        if (m_settings.cacheDir.empty()) {
            m_log.Write("EXPIRE: no \"CacheDir\" configured; nothing expires");
        } else if (m_settings.daysCached == 0) {
            m_log.Write("EXPIRE: \"DaysCached\" is 0, so files never expire");
        } else if (m_settings.daysCached < 0) {
            m_log.Write("EXPIRE: no \"DaysCached\" configured; nothing expires");
        } else {
            int removed = ExpireCachedDocuments(CacheRootPath(m_settings.cacheDir), m_settings.daysCached);
            m_log.Write("EXPIRE: removed " + std::to_string(removed) + " cached document file(s) older than " +
                        std::to_string(m_settings.daysCached) + " day(s) below " + m_settings.cacheDir);
        }
        return Outcome::Continue;
    }
    // The reply goes out before Run gives up the port and the marker, so receiving it does not yet
    // mean that the gateway is gone.
    case RequestKind::Stop:
        ++m_served;
        SendAll(connection, kStoppingReply);
        m_log.Write("STOP: stopping");
        return Outcome::Stop;
    case RequestKind::Incomplete:
    case RequestKind::Other:
        break;
    }
    m_log.Write("ignored a connection with " + std::to_string(received.size()) + " byte(s) that are no request");
    return Outcome::Continue;
}

} // namespace gateway
