// The terminal on Windows: the console and its Ctrl-C handler.

#include "platform/Console.h"

#include <windows.h>

#include <atomic>
#include <io.h>

namespace platform {
namespace {

std::atomic<void (*)()> g_handler{nullptr};
std::atomic<bool> g_seen{false};

BOOL WINAPI OnControl(::DWORD type) {
    if (type != CTRL_C_EVENT || g_seen.exchange(true))
        return FALSE; // the second Ctrl-C, or any other event: the default, which ends the process
    if (auto handler = g_handler.load())
        handler();
    return TRUE;
}

HANDLE NativeHandle(std::FILE* stream) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    return _isatty(_fileno(stream)) != 0;
}

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(NativeHandle(stream), &info))
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

InterruptHandler::InterruptHandler(void (*handler)()) {
    g_handler.store(handler);
    g_seen.store(false);
    SetConsoleCtrlHandler(OnControl, TRUE);
}

InterruptHandler::~InterruptHandler() {
    SetConsoleCtrlHandler(OnControl, FALSE);
    g_handler.store(nullptr);
}

} // namespace platform
