// The terminal on POSIX: isatty, TIOCGWINSZ and SIGINT. Bytes pass as they are written.

#include "platform/Console.h"

#include <atomic>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {
namespace {

std::atomic<void (*)()> g_handler{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free, "the handler is read in a signal handler");

extern "C" void OnInterrupt(int) {
    if (auto handler = g_handler.load())
        handler();
}

struct sigaction g_previous {};

} // namespace

// The arguments are the locale's text already, and the terminal shows what is written in it.
TerminalSession::TerminalSession(int argc, char** argv) : m_arguments(argv + (argc > 0 ? 1 : 0), argv + argc) {}

TerminalSession::~TerminalSession() = default;

void WriteBytesUnchanged(std::FILE*) {}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) == 1;
}

int TerminalColumns(std::FILE* stream) {
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 0;
}

InterruptHandler::InterruptHandler(void (*handler)()) {
    g_handler.store(handler);
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, &g_previous);
}

InterruptHandler::~InterruptHandler() {
    sigaction(SIGINT, &g_previous, nullptr);
    g_handler.store(nullptr);
}

} // namespace platform
