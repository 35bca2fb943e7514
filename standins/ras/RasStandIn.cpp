// The dial-up stand-in, built as librasapi32.so and loaded by the name "rasapi32.dll". The phone
// book and the dial command are described in platform/ras/RasApi.h.
//
// Test builds may leave one function out (NORVO_RAS_OMIT_CONNECT_STATUS) to stand for a library
// that is installed incorrectly.

#include "platform/ras/RasApi.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iconv.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#define RAS_EXPORT extern "C" __attribute__((visibility("default")))

extern char** environ;

namespace {

using namespace ras;

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string DefaultPhonebook() {
    if (std::string path = Env("NORVO_PHONEBOOK"); !path.empty())
        return path;
    std::string dir;
    if (std::string registry = Env("NORVO_REGISTRY"); !registry.empty()) {
        std::size_t slash = registry.rfind('/');
        dir = slash == std::string::npos ? "." : registry.substr(0, slash == 0 ? 1 : slash);
    } else if (std::string xdg = Env("XDG_CONFIG_HOME"); !xdg.empty()) {
        dir = xdg + "/norvo";
    } else {
        std::string home = Env("HOME");
        dir = (home.empty() ? std::string(".") : home) + "/.config/norvo";
    }
    return dir + "/phonebook";
}

/// `text` converted with iconv from one encoding to another; false when a character has no place in
/// the target. Text of ASCII only is the same in both and taken as it is. (This library is loaded
/// anew on every call of its callers, so it keeps to the C library rather than the project's
/// text layer, whose C++ relocations would make every load slower.)
bool Convert(const char* to, const char* from, const std::string& text, std::string* out) {
    bool ascii = true;
    for (unsigned char c : text)
        ascii = ascii && c < 0x80;
    if (ascii) {
        *out = text;
        return true;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    std::string result(text.size() * 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* outAt = result.data();
    std::size_t outLeft = result.size();
    bool ok = iconv(cd, &in, &inLeft, &outAt, &outLeft) != static_cast<std::size_t>(-1) && inLeft == 0;
    iconv_close(cd);
    if (!ok)
        return false;
    result.resize(result.size() - outLeft);
    *out = std::move(result);
    return true;
}

/// The entry names of a phone book; false when it cannot be read. A missing default phone book
/// has no entries.
bool ReadPhonebook(const char* phonebook, std::vector<std::string>* entries) {
    bool named = phonebook && *phonebook;
    const std::string path = named ? std::string(phonebook) : DefaultPhonebook();
    // One that is there but cannot be read (a folder, no permission, a read error) is no empty one.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return !named && errno == ENOENT;
    if (!S_ISREG(info.st_mode))
        return false;
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The phone book is UTF-8 text; callers of the dial-up functions hold 8-bit Windows-1252
        // names. A name that code page cannot hold is no entry, as one too long is not.
        std::string name;
        if (line.empty() || line[0] == '#' || !Convert("WINDOWS-1252", "UTF-8", line, &name) ||
            name.size() > kMaxEntryName)
            continue;
        entries->push_back(name);
    }
    return !in.bad();
}

void CopyText(char* field, std::size_t size, const std::string& text) {
    std::size_t n = std::min(text.size(), size - 1);
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

enum class State { Dialing, Connected, Failed };

struct Connection {
    HRASCONN handle;
    std::string entry;
    State state;
    /// Set by a hang-up that arrives while the dial command still runs.
    bool hangUpRequested = false;
};

std::mutex g_mutex;
/// Notified (g_mutex held) when a connection is asked to hang up or goes, and when a command ends.
std::condition_variable g_changed;
std::vector<Connection> g_connections;
HRASCONN g_nextHandle = 1;

/// The connection of `handle` (g_mutex held), or end().
std::vector<Connection>::iterator FindConnection(HRASCONN handle) {
    auto it = g_connections.begin();
    while (it != g_connections.end() && it->handle != handle)
        ++it;
    return it;
}

/// Whether the dial of `handle` is to end (g_mutex held).
bool HangUpRequested(HRASCONN handle) {
    auto it = FindConnection(handle);
    return it == g_connections.end() || it->hangUpRequested;
}

constexpr int kDialAbandoned = -2;
constexpr std::chrono::seconds kDialCommandLimit{90};

/// Runs `$NORVO_DIAL VERB ENTRY`, writes `input` to its standard input and waits at most 90
/// seconds. Returns its exit status, -1 when it could not run or had to be ended, or
/// kDialAbandoned when `abandon` (asked with g_mutex held, whenever g_changed is notified) said to
/// end it. Ending it ends its process group; a command that ends by itself may leave a program
/// running (a link it keeps up).
template <class Abandon>
int RunDialCommand(const std::string& program, const char* verb, const std::string& entry, const std::string& input,
                   Abandon abandon) {
    // The dial command is a program of this system: it gets its arguments and input as UTF-8.
    std::string entryText, inputText;
    if (!Convert("UTF-8", "WINDOWS-1252", entry, &entryText) || !Convert("UTF-8", "WINDOWS-1252", input, &inputText))
        return -1;
    // The input waits in an anonymous file rather than a pipe: the command need not read it, and
    // nobody in this process can be hit by a broken pipe.
    int fd = memfd_create("norvo-dial-input", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    bool written = write(fd, inputText.data(), inputText.size()) == static_cast<ssize_t>(inputText.size()) &&
                   lseek(fd, 0, SEEK_SET) == 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, 0);
    // A group of its own (numbered after the command), so that ending it ends what it started too.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>(verb),
                               const_cast<char*>(entryText.c_str()), nullptr};
    pid_t pid = 0;
    int rc = written ? posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ) : -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    close(fd);
    if (rc != 0)
        return -1;
    // A thread of its own waits for the command's end, so that this one waits for whichever comes
    // first: that end, a hang-up, or the time limit. It leaves the command unreaped (WNOWAIT): its
    // process ID stays its own, and ending its group cannot hit another process.
    bool ended = false;
    std::thread watcher([pid, &ended] {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        std::lock_guard lock(g_mutex);
        ended = true;
        g_changed.notify_all();
    });
    bool abandoned = false, overdue = false;
    {
        std::unique_lock lock(g_mutex);
        const auto deadline = std::chrono::steady_clock::now() + kDialCommandLimit;
        while (!ended && !(abandoned = abandon()) && !overdue)
            overdue = g_changed.wait_until(lock, deadline) == std::cv_status::timeout && !ended;
        if (!ended)
            kill(-pid, SIGKILL);
    }
    watcher.join();
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return -1;
    if (abandoned)
        return kDialAbandoned;
    return !overdue && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

RAS_EXPORT DWORD RasEnumEntriesA(const char*, const char* phonebook, RASENTRYNAMEA* entries, DWORD* bytes,
                                 DWORD* count) {
    if (!bytes || !count)
        return ERROR_INVALID_PARAMETER;
    if (entries && entries->dwSize != sizeof(RASENTRYNAMEA))
        return ERROR_INVALID_SIZE;
    std::vector<std::string> names;
    if (!ReadPhonebook(phonebook, &names))
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    DWORD needed = static_cast<DWORD>(names.size() * sizeof(RASENTRYNAMEA));
    if (!entries || *bytes < needed) {
        *bytes = needed;
        *count = 0;
        return names.empty() ? kSuccess : ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries[i].dwSize = sizeof(RASENTRYNAMEA);
        CopyText(entries[i].szEntryName, sizeof entries[i].szEntryName, names[i]);
    }
    *bytes = needed;
    *count = static_cast<DWORD>(names.size());
    return kSuccess;
}

RAS_EXPORT DWORD RasDialA(void*, const char* phonebook, RASDIALPARAMSA* params, DWORD, void*, HRASCONN* connection) {
    if (!params || !connection || params->dwSize != sizeof(RASDIALPARAMSA))
        return params && params->dwSize != sizeof(RASDIALPARAMSA) ? ERROR_INVALID_SIZE : ERROR_INVALID_PARAMETER;
    std::vector<std::string> names;
    if (!ReadPhonebook(phonebook, &names))
        return ERROR_CANNOT_OPEN_PHONEBOOK;
    std::string entry(params->szEntryName, strnlen(params->szEntryName, sizeof params->szEntryName));
    bool known = false;
    for (const auto& name : names)
        known = known || name == entry;
    if (!known)
        return ERROR_CANNOT_FIND_PHONEBOOK_ENTRY;
    // The handle is the caller's from here on, also when dialing fails, so that another thread can
    // hang up while the dial command still runs.
    HRASCONN handle = 0;
    {
        std::lock_guard lock(g_mutex);
        handle = g_nextHandle++;
        g_connections.push_back({handle, entry, State::Dialing});
    }
    __atomic_store_n(connection, handle, __ATOMIC_RELEASE);
    int status = 0;
    if (std::string program = Env("NORVO_DIAL"); !program.empty()) {
        std::string input =
            std::string(params->szUserName, strnlen(params->szUserName, sizeof params->szUserName)) + "\n" +
            std::string(params->szPassword, strnlen(params->szPassword, sizeof params->szPassword)) + "\n";
        status = RunDialCommand(program, "dial", entry, input, [handle] { return HangUpRequested(handle); });
    }
    std::lock_guard lock(g_mutex);
    auto it = FindConnection(handle);
    if (it == g_connections.end() || it->hangUpRequested) {
        if (it != g_connections.end())
            g_connections.erase(it);
        g_changed.notify_all();
        return ERROR_USER_DISCONNECTION;
    }
    if (status != 0) {
        it->state = State::Failed;
        return status == -1 ? ERROR_NO_ANSWER : ERROR_FROM_DEVICE;
    }
    it->state = State::Connected;
    return kSuccess;
}

/// Ends a connection, a failed one, or one still being dialed (its dial command is ended first
/// and its RasDialA returns ERROR_USER_DISCONNECTION); then runs the hang-up command.
RAS_EXPORT DWORD RasHangUpA(HRASCONN connection) {
    std::string entry;
    {
        std::unique_lock lock(g_mutex);
        auto it = FindConnection(connection);
        if (it == g_connections.end() || it->hangUpRequested)
            return ERROR_INVALID_HANDLE;
        entry = it->entry;
        if (it->state == State::Dialing) {
            it->hangUpRequested = true;
            g_changed.notify_all();
            g_changed.wait(lock, [connection] { return FindConnection(connection) == g_connections.end(); });
        } else {
            g_connections.erase(it);
        }
    }
    if (std::string program = Env("NORVO_DIAL"); !program.empty())
        RunDialCommand(program, "hangup", entry, "", [] { return false; });
    return kSuccess;
}

#ifndef NORVO_RAS_OMIT_CONNECT_STATUS
RAS_EXPORT DWORD RasGetConnectStatusA(HRASCONN connection, RASCONNSTATUSA* status) {
    if (!status || status->dwSize != sizeof(RASCONNSTATUSA))
        return ERROR_INVALID_SIZE;
    std::lock_guard lock(g_mutex);
    auto it = FindConnection(connection);
    if (it == g_connections.end())
        return ERROR_INVALID_HANDLE;
    status->rasconnstate = it->state == State::Connected ? RASCS_Connected
                           : it->state == State::Dialing ? RASCS_OpenPort
                                                         : RASCS_Disconnected;
    status->dwError = 0;
    CopyText(status->szDeviceType, sizeof status->szDeviceType, "network");
    CopyText(status->szDeviceName, sizeof status->szDeviceName, "system network");
    return kSuccess;
}
#endif

RAS_EXPORT DWORD RasGetErrorStringA(unsigned error, char* buffer, DWORD size) {
    if (!buffer || size == 0)
        return ERROR_INVALID_PARAMETER;
    const char* text = nullptr;
    switch (error) {
    case ERROR_INVALID_HANDLE:
        text = "The handle is invalid.";
        break;
    case ERROR_INVALID_PARAMETER:
        text = "The parameter is incorrect.";
        break;
    case ERROR_BUFFER_TOO_SMALL:
        text = "The buffer is too small.";
        break;
    case ERROR_CANNOT_OPEN_PHONEBOOK:
        text = "The phone book cannot be opened.";
        break;
    case ERROR_CANNOT_FIND_PHONEBOOK_ENTRY:
        text = "The phone book entry cannot be found.";
        break;
    case ERROR_INVALID_SIZE:
        text = "The size of a record is incorrect.";
        break;
    case ERROR_FROM_DEVICE:
        text = "The dial command reported an error.";
        break;
    case ERROR_USER_DISCONNECTION:
        text = "The port was disconnected by the user.";
        break;
    case ERROR_NO_ANSWER:
        text = "The dial command could not be run or did not finish.";
        break;
    default:
        return ERROR_INVALID_PARAMETER;
    }
    if (std::strlen(text) + 1 > size)
        return ERROR_BUFFER_TOO_SMALL;
    std::strcpy(buffer, text);
    return kSuccess;
}

RAS_EXPORT DWORD RasEnumConnectionsA(RASCONNA* connections, DWORD* bytes, DWORD* count) {
    if (!bytes || !count)
        return ERROR_INVALID_PARAMETER;
    if (connections && connections->dwSize != sizeof(RASCONNA))
        return ERROR_INVALID_SIZE;
    std::lock_guard lock(g_mutex);
    DWORD needed = static_cast<DWORD>(g_connections.size() * sizeof(RASCONNA));
    if (!connections || *bytes < needed) {
        *bytes = needed;
        *count = 0;
        return g_connections.empty() ? kSuccess : ERROR_BUFFER_TOO_SMALL;
    }
    for (std::size_t i = 0; i < g_connections.size(); ++i) {
        connections[i].dwSize = sizeof(RASCONNA);
        connections[i].hrasconn = g_connections[i].handle;
        CopyText(connections[i].szEntryName, sizeof connections[i].szEntryName, g_connections[i].entry);
        CopyText(connections[i].szDeviceType, sizeof connections[i].szDeviceType, "network");
        CopyText(connections[i].szDeviceName, sizeof connections[i].szDeviceName, "system network");
    }
    *bytes = needed;
    *count = static_cast<DWORD>(g_connections.size());
    return kSuccess;
}
