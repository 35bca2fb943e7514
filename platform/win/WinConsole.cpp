// The terminal on Windows: the arguments from the wide command line, the console (written UTF-16
// while a host runs) and its Ctrl-C handler.

#include "platform/Console.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <string>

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

bool IsConsole(std::FILE* stream) {
    DWORD mode = 0;
    return GetConsoleMode(NativeHandle(stream), &mode) != 0;
}

std::string Utf8(const wchar_t* text, int length) {
    if (length <= 0)
        return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    return out;
}

/// Text of the ANSI code page as UTF-8.
std::string Utf8FromAnsi(const char* text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), n);
    return Utf8(wide.data(), n - 1);
}

/// A word of the wide command line as the C runtime's ANSI argument shows it.
std::string AnsiOf(const std::u16string& word) {
    auto wide = reinterpret_cast<const wchar_t*>(word.data());
    int length = static_cast<int>(word.size());
    if (length == 0)
        return {};
    int n = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), n, nullptr, nullptr);
    return out;
}

/// The standard streams that show on a console write into a pipe; a thread writes what comes out
/// of it to the console as UTF-16. Writing UTF-8 bytes to a console is not enough: how a console
/// takes bytes depends on its code page, and C runtimes treat a console each in their own way
/// (Wine's, for one, reads the bytes in the ANSI code page).
struct ConsolePump {
    HANDLE console = INVALID_HANDLE_VALUE;
    int saved[3] = {-1, -1, -1}; // by descriptor: the stream's own descriptor while it is redirected
    int readEnd = -1;
    HANDLE thread = nullptr;
};

std::atomic<ConsolePump*> g_pump{nullptr};

/// The length of the UTF-8 text's start that ends with a whole character (an incomplete sequence at
/// the end waits for the rest).
std::size_t WholeUtf8(std::string_view text) {
    std::size_t size = text.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        auto c = static_cast<unsigned char>(text[size - back]);
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return length > back ? size - back : size;
    }
    return size;
}

void WriteToConsole(HANDLE console, std::string_view utf8) {
    if (utf8.empty())
        return;
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    for (std::size_t at = 0; at < wide.size();) {
        DWORD written = 0;
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - at, 8192));
        if (!WriteConsoleW(console, wide.data() + at, chunk, &written, nullptr) || written == 0)
            return;
        at += written;
    }
}

DWORD WINAPI PumpToConsole(void* argument) {
    auto* pump = static_cast<ConsolePump*>(argument);
    HANDLE readEnd = reinterpret_cast<HANDLE>(_get_osfhandle(pump->readEnd));
    std::string pending;
    char buffer[4096];
    DWORD n = 0;
    while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) {
        pending.append(buffer, n);
        std::size_t whole = WholeUtf8(pending);
        WriteToConsole(pump->console, std::string_view(pending).substr(0, whole));
        pending.erase(0, whole);
    }
    WriteToConsole(pump->console, pending);
    return 0;
}

/// Sends the standard streams that show on a console through a pump; null when none does or the
/// pump cannot be made (the streams then stay as they are).
ConsolePump* StartPump() {
    bool out = IsConsole(stdout), err = IsConsole(stderr);
    if (!out && !err)
        return nullptr;
    auto pump = std::make_unique<ConsolePump>();
    int ends[2] = {-1, -1};
    if (_pipe(ends, 65536, _O_BINARY | _O_NOINHERIT) != 0)
        return nullptr;
    pump->readEnd = ends[0];
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
        if (!(fd == 1 ? out : err))
            continue;
        pump->saved[fd] = _dup(fd);
        _dup2(ends[1], fd);
        _setmode(fd, _O_TEXT); // LF still becomes CR LF, as it did on the console
    }
    _close(ends[1]);
    // The stream's own descriptor went with the redirection: its copy leads to the console now.
    pump->console = reinterpret_cast<HANDLE>(_get_osfhandle(pump->saved[out ? 1 : 2]));
    pump->thread = CreateThread(nullptr, 0, PumpToConsole, pump.get(), 0, nullptr);
    if (!pump->thread) {
        for (int fd : {1, 2}) {
            if (pump->saved[fd] >= 0) {
                _dup2(pump->saved[fd], fd);
                _close(pump->saved[fd]);
            }
        }
        _close(pump->readEnd);
        return nullptr;
    }
    return pump.release();
}

/// Gives the streams their console back and waits until the pump has written everything.
void StopPump(ConsolePump* pump) {
    std::fflush(stdout);
    std::fflush(stderr);
    for (int fd : {1, 2}) {
        if (pump->saved[fd] >= 0) {
            _dup2(pump->saved[fd], fd); // the last descriptor of the pipe's writing end goes
            _close(pump->saved[fd]);
        }
    }
    WaitForSingleObject(pump->thread, INFINITE);
    CloseHandle(pump->thread);
    _close(pump->readEnd);
    delete pump;
}

} // namespace

// Terminal text on Windows is UTF-8 (see TerminalEncoding). The words of the wide command line are
// taken when they are the C runtime's own words (the same split, seen through the ANSI code page);
// should the runtime have split otherwise, its ANSI arguments are taken, as before.
TerminalSession::TerminalSession(int argc, char** argv) {
    const wchar_t* line = GetCommandLineW();
    std::vector<std::u16string> words;
    if (line) {
        static_assert(sizeof(wchar_t) == sizeof(char16_t));
        words = SplitWindowsCommandLine(reinterpret_cast<const char16_t*>(line));
    }
    bool same = static_cast<int>(words.size()) == argc;
    for (int i = 1; same && i < argc; ++i)
        same = AnsiOf(words[static_cast<std::size_t>(i)]) == argv[i];
    for (int i = 1; i < argc; ++i) {
        const std::u16string& word = same ? words[static_cast<std::size_t>(i)] : std::u16string();
        m_arguments.push_back(same ? Utf8(reinterpret_cast<const wchar_t*>(word.data()), static_cast<int>(word.size()))
                                   : Utf8FromAnsi(argv[i]));
    }
    ConsolePump* pump = StartPump();
    g_pump.store(pump);
    m_console = pump;
}

TerminalSession::~TerminalSession() {
    if (auto* pump = static_cast<ConsolePump*>(m_console)) {
        g_pump.store(nullptr);
        StopPump(pump);
    }
}

void WriteBytesUnchanged(std::FILE* stream) {
    std::fflush(stream);
    _setmode(_fileno(stream), _O_BINARY);
}

namespace {

/// The console a stream shows on, also while the session pumps it there.
HANDLE ConsoleOf(std::FILE* stream) {
    ConsolePump* pump = g_pump.load();
    int fd = _fileno(stream);
    if (pump && (fd == 1 || fd == 2) && pump->saved[fd] >= 0)
        return pump->console;
    return NativeHandle(stream);
}

} // namespace

bool IsTerminal(std::FILE* stream) {
    ConsolePump* pump = g_pump.load();
    int fd = _fileno(stream);
    if (pump && (fd == 1 || fd == 2) && pump->saved[fd] >= 0)
        return true;
    return _isatty(fd) != 0;
}

int TerminalColumns(std::FILE* stream) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(ConsoleOf(stream), &info))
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
