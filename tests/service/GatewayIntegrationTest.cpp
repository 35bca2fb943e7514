// The `norvo service` and `norvo gateway` commands with the real development gateway, each test
// in an isolated installation of its own (settings store, running marker, control port), so that
// tests running in parallel never meet. Every gateway a test started is stopped at its end.

#include "platform/Registry.h"
#include "platform/linux/UniqueFd.h"
#include "resources/Strings.h"
#include "service/ControlChannel.h"
#include "store/ConfigStore.h"
#include "store/ResourceRecord.h"
#include "tests/common/TestSupport.h"
#include "tests/service/ControlPeer.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <netinet/in.h>
#include <regex>
#include <set>
#include <signal.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Runs the built programs as child processes and judges them by exit status, output, the gateway's
// log and the files on disk. An Installation chooses its store, marker and port when it is
// constructed, and Run turns them into the child's environment. The log links the steps: the
// process ids read from it count the gateways started and tell the destructor which ones to stop.
// Settings have to be written before the gateway that is to use them is started. Where a test
// needs a certain reply, or none, a scripted peer on its own port stands in for the gateway.
extern char** environ;

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using testing_support::TempDir;

using testing_support::BinDir;

using testing_support::ReadFile;

// Tries to bind the port on the loopback address. The socket closes on return, so the answer holds
// for that moment and reserves nothing; a socket that could not be created also gives false.
bool PortIsFree(std::uint16_t port) {
    platform::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    // Address reuse lets the bind succeed while old connections on the port are still in
    // TIME_WAIT; a socket listening there still makes it fail.
    int on = 1;
    ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

/// A control port for this test: derived from the pid (below the system's ephemeral range) and
/// checked to be free.
std::uint16_t PickPort() {
    // Kept between calls, so a later test in the same process goes on with other candidates
    // instead of trying the first one again.
    static int counter = 0;
    for (int attempt = 0; attempt < 500; ++attempt) {
        // Results lie between 20000 and 31999. With pid 1000 the first candidate is 20000 + 37000
        // % 12000 = 21000, and the next is 21101.
        auto port = static_cast<std::uint16_t>(20000 + (::getpid() * 37 + counter++ * 101) % 12000);
        if (PortIsFree(port))
            return port;
    }
    // This records a failure but does not leave the function, so a value must still be returned.
    ADD_FAILURE() << "no free port";
    return 0;
}

using Result = testing_support::RunResult;

class Installation : public ::testing::Test {
protected:
    Installation() {
        static int counter = 0;
        m_registryPath = m_dir.File("registry.db");
        // The pid separates test processes running at the same time, and the counter separates the
        // tests within one process, as in NorvoTest-1234-0 and NorvoTest-1234-1.
        m_marker = "NorvoTest-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
        m_port = PickPort();
        m_env = {{"NORVO_REGISTRY", m_registryPath},
                 {"NORVO_MARKER", m_marker},
                 {"NORVO_CONTROL_PORT", std::to_string(m_port)}};
        // The start command finds Zelta.exe beside `norvo`, through the documented search.
        m_unset = {"NORVO_GATEWAY"};
    }

    // Runs also after a failed ASSERT has ended the test body. The members still exist at this
    // point, so the log that names the gateways can be read before the directory goes.
    ~Installation() override { StopGateways(); }

    /// Runs a program of the build with the installation's environment; gives up after a minute.
    Result Run(const std::string& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& extraEnv = {}) {
        // Built in layers, the later ones winning: the inherited environment, the names to unset,
        // the installation's values, then those of this call. A name that is both in m_unset and
        // in m_env therefore ends up set.
        std::map<std::string, std::string> env;
        // The array has no count; a null pointer marks its end.
        for (char** e = environ; *e; ++e) {
            std::string entry = *e;
            // Splits at the first equals sign, so A=b=c becomes the name A with the value b=c. An
            // entry without one is left out.
            std::size_t eq = entry.find('=');
            if (eq != std::string::npos)
                env[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (const auto& name : m_unset)
            env.erase(name);
        for (const auto& [name, value] : m_env)
            env[name] = value;
        // Applied last so that a test can point a single call at a peer's port in place of the
        // installation's own.
        for (const auto& [name, value] : extraEnv)
            env[name] = value;
        std::vector<std::string> envText;
        for (const auto& [name, value] : env)
            envText.push_back(name + "=" + value);
        std::vector<std::string> argv{BinDir() + "/" + program};
        argv.insert(argv.end(), args.begin(), args.end());
        testing_support::ProgramOptions options;
        options.environment = std::move(envText);
        return testing_support::RunProgram(argv, m_dir, options);
    }

    Result Norvo(const std::vector<std::string>& args, const std::map<std::string, std::string>& extraEnv = {}) {
        return Run("norvo", args, extraEnv);
    }

    std::string Log() { return ReadFile(m_dir.Path() / "gateway.log"); }

    /// The pids of the gateways this installation started, from their log.
    std::set<pid_t> GatewayPids() {
        // Holds each process that reported itself running, including those that have ended since,
        // so its size counts starts and not live gateways.
        std::set<pid_t> pids;
        std::string log = Log();
        // The group captures the digits alone: "running: pid 4711" yields 4711.
        std::regex running(R"(running: pid (\d+))");
        for (std::sregex_iterator it(log.begin(), log.end(), running), end; it != end; ++it)
            pids.insert(static_cast<pid_t>(std::stol((*it)[1])));
        return pids;
    }

    /// Asks a gateway still running to stop, and kills it when it does not end.
    void StopGateways() {
        for (pid_t pid : GatewayPids()) {
            // Signal 0 delivers nothing and only tests whether the process can be signalled; a
            // failure here means there is nothing to stop.
            if (::kill(pid, 0) != 0)
                continue;
            std::string cmdline = ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
            if (cmdline.find("Zelta.exe") == std::string::npos)
                continue; // the pid went to another program
            {
                // The request is sent from the test process itself, whose environment lacks the
                // port given to the children, so it is set for this block only.
                service_test::ScopedEnv port("NORVO_CONTROL_PORT", std::to_string(m_port));
                service::SendControlRequest(service::kStopRequest, true);
            }
            // Waits up to 200 times 10 ms, about two seconds. An ended child that was not reaped
            // still answers signal 0, so waitpid collects it; for a process that is not a child
            // the call just fails.
            for (int i = 0; i < 200 && ::kill(pid, 0) == 0; ++i) {
                ::waitpid(pid, nullptr, WNOHANG);
                std::this_thread::sleep_for(10ms);
            }
            // Still there after the wait: SIGKILL cannot be caught or ignored, so a gateway that
            // hangs does not outlive its test.
            if (::kill(pid, 0) == 0) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, WNOHANG);
            }
        }
    }

    // Fills the store from within the test process, making it the current registry for that time.
    // A failed ASSERT leaves only this function, not the test that called it.
    void WriteSettings(const std::string& cacheDir, std::uint32_t daysCached) {
        std::string error;
        auto registry = platform::OpenSqliteRegistry(m_registryPath, &error);
        ASSERT_TRUE(registry) << error;
        platform::SetCurrentRegistry(registry.get());
        ASSERT_TRUE(store::CreateConfigKey(store::kCacheSuffix));
        ASSERT_TRUE(store::CreateConfigKey(store::kResourcesSuffix));
        {
            // The inner block ends the key's lifetime while its registry is still the current one.
            store::ConfigKey cache;
            ASSERT_TRUE(cache.Open(platform::KEY_WRITE, store::kCacheSuffix));
            EXPECT_TRUE(store::WriteConfigString(cache.Get(), "CacheDir", cacheDir));
            EXPECT_TRUE(store::WriteConfigDword(cache.Get(), "DaysCached", daysCached));
        }
        {
            store::ConfigKey resources;
            ASSERT_TRUE(resources.Open(platform::KEY_WRITE, store::kResourcesSuffix));
            std::vector<store::ResourceRecord> records = store::DefaultResourceRecords();
            // Added to the defaults, so a running gateway can be recognised by it: the statistics
            // are expected to list port 25 and five services, this one included.
            records.push_back({2, 25, 25, 120, 0, "mail.example.org"});
            EXPECT_TRUE(store::WriteConfigBinary(resources.Get(), store::kResourcesValue,
                                                 store::EncodeResourceRecords(records)));
        }
        // The registry object is destroyed on return, so it must stop being the current one first.
        platform::SetCurrentRegistry(nullptr);
    }

    // Turns the line breaks of a message into blanks, the form in which the command's error output
    // is searched for it.
    static std::string OneLine(int id) {
        std::string text(resources::LoadMessage(id));
        for (char& c : text) {
            if (c == '\n')
                c = ' ';
        }
        return text;
    }

    TempDir m_dir;
    std::string m_registryPath;
    std::string m_marker;
    std::uint16_t m_port = 0;
    std::map<std::string, std::string> m_env;
    // Names removed from the inherited environment, so that a value set where the tests are run
    // does not reach the child.
    std::vector<std::string> m_unset;
};

// Creates a file whose last write lies the given time in the past, making any parent directories
// it needs.
fs::path CacheFile(const fs::path& root, const std::string& relative, std::chrono::hours age) {
    fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream is closed at the end of this statement. Were it still open, writing out
    // its buffer later would replace the time set on the next line.
    std::ofstream(path) << "example.org:80/page.html\r\n";
    fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    return path;
}

// The whole round: start, statistics, expiry, a refused second instance, stop, and the failures
// once it is gone.
TEST_F(Installation, StartStatExpireStop) {
    fs::path cache = m_dir.Path() / "cache";
    WriteSettings(cache.string() + "/", 20);
    // Three files around the limit of 20 days: one of 21 days that must go, one of 2 days that
    // must stay, and the index, which stays despite its 100 days, so age alone does not decide.
    fs::path old = CacheFile(cache, "0A1B2C3D/9A2AC3BA.TYR", 21 * 24h);
    fs::path recent = CacheFile(cache, "0A1B2C3D/11111111.TYR", 2 * 24h);
    fs::path index = CacheFile(cache, "!Proxy.fat", 100 * 24h);

    Result r = Norvo({"service", "state"});
    EXPECT_EQ(r.out, "0 stopped\n");
    EXPECT_EQ(r.status, 0);

    r = Norvo({"service", "start"});
    EXPECT_EQ(r.out, "1 running\n") << r.err;
    EXPECT_EQ(r.status, 0);
    // The rest of the test talks to this gateway, so it ends here if none or more than one was
    // started.
    ASSERT_EQ(GatewayPids().size(), 1u) << Log();

    r = Norvo({"service", "start"}); // already running: nothing to do
    EXPECT_EQ(r.out, "1 running\n");
    EXPECT_EQ(r.status, 0);

    r = Norvo({"gateway", "stat"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The request counts itself, and neither the state query nor the two starts before it have
    // added to the number.
    EXPECT_NE(r.out.find("Requests served: 1\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Services configured: 5\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  25 -> mail.example.org:25"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("127.0.0.1:" + std::to_string(m_port)), std::string::npos) << r.out;

    r = Norvo({"gateway", "expire"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(resources::LoadMessage(127)) + "\n");
    // The gateway serves one connection after the other: once this is answered, expiry is done.
    r = Norvo({"gateway", "stat"});
    // The first statistics request was number 1, the expiry number 2, and this one is number 3.
    EXPECT_NE(r.out.find("Requests served: 3\n"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(index));
    EXPECT_NE(Log().find("EXPIRE: removed 1 cached document file(s) older than 20 day(s)"), std::string::npos) << Log();

    // A second gateway of the same installation refuses to run, and the first goes on.
    r = Run("Zelta.exe", {"service"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("another gateway is running"), std::string::npos) << r.err;
    EXPECT_EQ(Norvo({"gateway", "stat"}).status, 0);

    r = Norvo({"service", "stop"});
    EXPECT_EQ(r.out, "0 stopped\n") << r.err;
    EXPECT_EQ(r.status, 0);
    // The two log lines mark different moments: this one the request being acted on, the next one
    // the end of the run.
    EXPECT_NE(Log().find("STOP: stopping"), std::string::npos);
    EXPECT_NE(Log().find("] stopped\n"), std::string::npos) << Log();

    r = Norvo({"gateway", "stat"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(OneLine(106)), std::string::npos) << r.err;

    r = Norvo({"gateway", "expire"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(OneLine(126)), std::string::npos) << r.err;

    r = Norvo({"service", "stop"}); // already stopped
    EXPECT_EQ(r.out, "0 stopped\n");
    EXPECT_EQ(r.status, 0);
}

TEST_F(Installation, RestartIsAStopAndAStart) {
    ASSERT_EQ(Norvo({"service", "start"}).out, "1 running\n");
    Result r = Norvo({"service", "restart"});
    EXPECT_EQ(r.out, "1 running\n") << r.err;
    EXPECT_EQ(r.status, 0);
    // The log still names the first gateway, so a true restart gives two different pids, where a
    // start that did nothing would leave one.
    EXPECT_EQ(GatewayPids().size(), 2u) << Log(); // a new process
    r = Norvo({"gateway", "stat"});
    // The count begins again at 1 because it belongs to the process and not to the store.
    EXPECT_NE(r.out.find("Requests served: 1\n"), std::string::npos) << r.out;
}

// The store named by --registry is the one the started gateway reads.
TEST_F(Installation, RegistryOptionReachesTheGateway) {
    WriteSettings(m_dir.File("cache"), 20);
    m_env.erase("NORVO_REGISTRY");
    // Taking the name out of m_env is not enough, since Run would then pass on an inherited value;
    // only the option may name the store here.
    m_unset.push_back("NORVO_REGISTRY");
    ASSERT_EQ(Norvo({"--registry", m_registryPath, "service", "start"}).out, "1 running\n");
    // No store is named for this call: it reaches the gateway through the port, and the answer
    // shows what the gateway has read.
    Result r = Norvo({"gateway", "stat"});
    EXPECT_NE(r.out.find("  25 -> mail.example.org:25"), std::string::npos) << r.out;
    EXPECT_NE(Log().find("store " + m_registryPath), std::string::npos) << Log();
}

TEST_F(Installation, PauseChangesNothingOnThisPlatform) {
    Result r = Norvo({"service", "pause"});
    // The state is printed even though the request fails, so the status is what tells the two
    // outcomes apart.
    EXPECT_EQ(r.out, "0 stopped\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(GatewayPids().empty());
}

TEST_F(Installation, StartFailsWhenTheGatewayCannotRun) {
    // This holds although the same name is in m_unset, because Run removes names before it applies
    // m_env.
    m_env["NORVO_GATEWAY"] = m_dir.File("no-such-gateway");
    Result r = Norvo({"service", "start"});
    EXPECT_EQ(r.out, "0 stopped\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(std::string(resources::LoadMessage(112))), std::string::npos) << r.err;
}

TEST_F(Installation, UsageErrors) {
    // Covers a missing action, an unknown one, a surplus argument and the wrong letter case.
    // Status 2 sets these apart from the 1 of a command that was understood but failed.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"service"}, {"service", "frob"}, {"service", "start", "now"}, {"gateway"}, {"gateway", "STAT"}}) {
        Result r = Norvo(args);
        EXPECT_EQ(r.status, 2) << args.back();
        EXPECT_FALSE(r.err.empty());
    }
}

// A gateway that accepts and never answers costs the bound, and `stat` fails with message 106.
TEST_F(Installation, SilentGatewayFailsWithinTheBound) {
    service_test::ControlPeer peer(service_test::ControlPeer::NeverAnswer());
    auto start = std::chrono::steady_clock::now();
    Result r = Norvo({"gateway", "stat"}, {{"NORVO_CONTROL_PORT", std::to_string(peer.Port())}});
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(OneLine(106)), std::string::npos) << r.err;
    // The lower bound proves that the command really waited for the reply instead of failing at
    // once; the 20 s on top leave room for starting the process on a busy machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(service::kControlTimeoutMs));
    EXPECT_LT(elapsed, std::chrono::milliseconds(service::kControlTimeoutMs) + 20s);
}

TEST_F(Installation, LongReplyShowsItsFirst1024Bytes) {
    // The alphabet repeats every 26 letters, so a reply that is shifted or has a piece missing
    // would not match, as one of equal letters could.
    std::string text;
    for (int i = 0; i < 1500; ++i)
        text += static_cast<char>('A' + i % 26);
    service_test::ControlPeer peer(service_test::ControlPeer::Reply(text));
    Result r = Norvo({"gateway", "stat"}, {{"NORVO_CONTROL_PORT", std::to_string(peer.Port())}});
    EXPECT_EQ(r.status, 0);
    // The last byte shown is number 1023, a J, since 1023 % 26 is 9. The cut text does not end in
    // a newline, so one is added; the reply in the next test ends in one and gets no other.
    EXPECT_EQ(r.out, text.substr(0, 1024) + "\n");
}

// The reply is the gateway's text: its lines and tabs stay, escape sequences are written \xHH.
TEST_F(Installation, StatEscapesControlCharactersOfTheReply) {
    service_test::ControlPeer peer(service_test::ControlPeer::Reply("Up\tfor 5s\r\n\x1b[2JServed: 3\r\n"));
    Result r = Norvo({"gateway", "stat"}, {{"NORVO_CONTROL_PORT", std::to_string(peer.Port())}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The escape byte comes out as the four visible characters \x1b, so a terminal does not act on
    // the sequence, while the carriage returns pass unchanged.
    EXPECT_EQ(r.out, "Up\tfor 5s\r\n\\x1b[2JServed: 3\r\n");
}

} // namespace
