// The round trip of a "STAT" request to the development gateway, against a bare loopback TCP
// exchange of the same bytes (connect, send "STAT", one receive of the same reply, close) with a
// server thread that does nothing else. Both run in the same process and run; the goal is a STAT
// round trip within twice the bare exchange.

#include "platform/ProcessLauncher.h"
#include "platform/linux/UniqueFd.h"
#include "service/ControlChannel.h"

#include <arpa/inet.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using platform::UniqueFd;

// Written while StartGateway polls, before the bare server's thread exists, and only read after
// that, so it needs no lock.
std::string g_reply; // the gateway's STAT text, which the bare server sends back too
std::uint16_t g_barePort = 0;

// The port in the address stays zero, so bind lets the kernel pick a free one and getsockname
// reads it back. On failure the result is empty and *port is left as it was.
UniqueFd ListenOnFreePort(std::uint16_t* port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(fd.Get(), 64) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    *port = ntohs(address.sin_port);
    return fd;
}

/// The bare server: accept, read the four request bytes, send the reply, close.
void ServeBare(int listener, std::atomic<bool>* stop) {
    // The flag is looked at only between connections, and accept4 blocks, so setting it has no
    // effect until one more client connects.
    while (!stop->load()) {
        UniqueFd connection(::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
        if (!connection)
            continue;
        char request[8];
        std::size_t got = 0;
        // TCP may deliver the four bytes in pieces, such as 1 and then 3, so the loop adds them
        // up; a closed or failed connection ends it early.
        while (got < 4) {
            ssize_t n = ::recv(connection.Get(), request + got, sizeof request - got, 0);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        (void)!::send(connection.Get(), g_reply.data(), g_reply.size(), MSG_NOSIGNAL);
    }
}

/// The bare client: the same exchange with plain blocking calls.
bool BareExchange() {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(g_barePort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        return false;
    if (::send(fd.Get(), "STAT", 4, MSG_NOSIGNAL) != 4)
        return false;
    char buffer[1024];
    return ::recv(fd.Get(), buffer, sizeof buffer, 0) > 0;
}

bool StatExchange() {
    std::string reply;
    return service::SendControlRequest(service::kStatRequest, true, &reply) && !reply.empty();
}

void BM_StatRoundTripToGateway(benchmark::State& state) {
    for (auto _ : state) {
        if (!StatExchange())
            state.SkipWithError("STAT failed");
    }
}
BENCHMARK(BM_StatRoundTripToGateway);

void BM_BareLoopbackExchange(benchmark::State& state) {
    for (auto _ : state) {
        if (!BareExchange())
            state.SkipWithError("bare exchange failed");
    }
}
BENCHMARK(BM_BareLoopbackExchange);

/// Both exchanges alternated, so that they see the same machine load.
void CompareDirectly() {
    constexpr int kRounds = 3000;
    using Clock = std::chrono::steady_clock;
    Clock::duration stat{}, bare{};
    for (int i = 0; i < kRounds; ++i) {
        auto t0 = Clock::now();
        StatExchange();
        auto t1 = Clock::now();
        BareExchange();
        auto t2 = Clock::now();
        stat += t1 - t0;
        bare += t2 - t1;
    }
    // The mean is the sum over all rounds divided by their number: 180 ms of STAT and 120 ms of
    // bare exchanges over 3000 rounds give 60.0 us, 40.0 us and a ratio of 1.50.
    double statUs = std::chrono::duration<double, std::micro>(stat).count() / kRounds;
    double bareUs = std::chrono::duration<double, std::micro>(bare).count() / kRounds;
    std::printf("STAT round trip to the development gateway: %.1f us; bare loopback exchange: %.1f us; "
                "ratio %.2f (goal: at most 2)\n",
                statUs, bareUs, statUs / bareUs);
}

// pid is 0 while there is no child to stop, both before the spawn and after the child has been
// reaped; dir stays empty until the temp folder exists.
struct Gateway {
    pid_t pid = 0;
    std::filesystem::path dir;
};

// Can fail with the folder already made or the child already running, so the caller has to call
// StopGateway either way. The variables are set in this process and reach the child through
// environ, so they must be complete before the spawn.
bool StartGateway(Gateway* gateway) {
    char pattern[] = "/tmp/norvo-bench-XXXXXX";
    if (!::mkdtemp(pattern))
        return false;
    gateway->dir = pattern;
    std::uint16_t port = 0;
    {
        UniqueFd probe = ListenOnFreePort(&port); // a free port, given up for the gateway
    }
    ::setenv("NORVO_REGISTRY", (gateway->dir / "registry.db").c_str(), 1);
    ::setenv("NORVO_MARKER", ("NorvoBench-" + std::to_string(::getpid())).c_str(), 1);
    ::setenv("NORVO_CONTROL_PORT", std::to_string(port).c_str(), 1);
    ::unsetenv("NORVO_GATEWAY");
    std::string program = platform::ResolveProgram("Zelta.exe");
    if (program.empty()) {
        std::fprintf(stderr, "bench_service: Zelta.exe not found beside the benchmark\n");
        return false;
    }
    char arg0[] = "Zelta.exe", arg1[] = "service";
    char* argv[] = {arg0, arg1, nullptr};
    if (::posix_spawn(&gateway->pid, program.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;
    // Polls until the gateway answers: 500 tries with 10 ms pauses, so at least 5 seconds before
    // giving up. The answer that ends the wait is also the text the bare server will send.
    for (int i = 0; i < 500; ++i) {
        if (service::SendControlRequest(service::kStatRequest, true, &g_reply) && !g_reply.empty())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void StopGateway(Gateway& gateway) {
    if (gateway.pid > 0) {
        service::SendControlRequest(service::kStopRequest, true);
        // After the stop request the child gets about 3 seconds (300 pauses of 10 ms) to exit.
        // waitpid returns 0 while it still runs and its pid once it is reaped; a pid still above 0
        // after the loop leads to the kill.
        for (int i = 0; i < 300; ++i) {
            if (::waitpid(gateway.pid, nullptr, WNOHANG) == gateway.pid) {
                gateway.pid = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (gateway.pid > 0) {
            ::kill(gateway.pid, SIGKILL);
            ::waitpid(gateway.pid, nullptr, 0);
        }
    }
    std::error_code ignored;
    std::filesystem::remove_all(gateway.dir, ignored);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    Gateway gateway;
    if (!StartGateway(&gateway)) {
        std::fprintf(stderr, "bench_service: the development gateway did not start\n");
        StopGateway(gateway);
        return 1;
    }
    UniqueFd bareListener = ListenOnFreePort(&g_barePort);
    std::atomic<bool> stop{false};
    std::thread bareServer(ServeBare, bareListener.Get(), &stop);

    benchmark::RunSpecifiedBenchmarks();
    CompareDirectly();

    stop = true;
    BareExchange(); // wakes the server's accept
    // The thread uses bareListener and stop, both locals of main, so it has to end before they go.
    // stop is set before the last connection, or the server could go back to accept and the join
    // would hang.
    bareServer.join();
    StopGateway(gateway);
    benchmark::Shutdown();
    return 0;
}
