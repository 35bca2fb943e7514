#include "check/MachineProbes.h"

#include "platform/GatewayNames.h"
#include "platform/TextEncoding.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <string>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace check {
namespace {

std::optional<std::uint64_t> FreeBytes(const std::string& path) {
    struct statvfs fs {};
    if (statvfs(path.c_str(), &fs) != 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

/// The path without its last level ("/a/b/c/" and "/a/b/c" both give "/a/b"); empty at the top.
std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

PortState ProbePort(int port, bool udp) {
    platform::UniqueFd fd(::socket(AF_INET, (udp ? SOCK_DGRAM : SOCK_STREAM) | SOCK_CLOEXEC, 0));
    if (fd.Get() < 0)
        return PortState::Unknown;
    if (!udp) {
        int on = 1;
        ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    int result = ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
    // A TCP port another program has bound without listening yet is taken only by the listen.
    if (result == 0 && !udp)
        result = ::listen(fd.Get(), 1);
    if (result == 0)
        return PortState::Free;
    if (errno == EADDRINUSE)
        return PortState::InUse;
    if (errno == EACCES || errno == EPERM)
        return PortState::NeedsRights;
    return PortState::Unknown;
}

PortProber& SystemPortProber() {
    struct SystemProber final : PortProber {
        PortState Probe(int port, bool udp) override { return ProbePort(port, udp); }
    };
    static SystemProber system;
    return system;
}

PortProber& CurrentPortProber() {
    return platform::Current<PortProber>::Get(SystemPortProber());
}

FolderState ExamineFolder(const std::string& storedPath) {
    FolderState state;
    std::string path = platform::FileSystemPathFromWindows1252(storedPath);
    std::replace(path.begin(), path.end(), '\\', '/');
    state.path = path;
    struct stat info {};
    if (!path.empty() && stat(path.c_str(), &info) == 0) {
        state.freeBytes = FreeBytes(path);
        if (!S_ISDIR(info.st_mode))
            state.kind = FolderState::NotFolder;
        else
            state.kind = access(path.c_str(), W_OK | X_OK) == 0 ? FolderState::Writable : FolderState::NotWritable;
        return state;
    }
    // Missing: it can be created when the nearest level that exists is a folder this user may
    // write into (every level in between is created there).
    for (std::string parent = ParentOf(path); !parent.empty(); parent = ParentOf(parent)) {
        if (stat(parent.c_str(), &info) != 0)
            continue;
        state.existingParent = parent;
        state.freeBytes = FreeBytes(parent);
        bool creatable = S_ISDIR(info.st_mode) && access(parent.c_str(), W_OK | X_OK) == 0;
        state.kind = creatable ? FolderState::Creatable : FolderState::NotCreatable;
        return state;
    }
    return state;
}

std::vector<std::uint32_t> LocalAddresses() {
    std::vector<std::uint32_t> own;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return own;
    for (const ifaddrs* a = list; a != nullptr; a = a->ifa_next) {
        if (a->ifa_addr != nullptr && a->ifa_addr->sa_family == AF_INET)
            own.push_back(ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr));
    }
    ::freeifaddrs(list);
    return own;
}

bool IsLocalAddress(std::uint32_t address, const std::vector<std::uint32_t>& own) {
    if ((address >> 24) == 127 || address == 0)
        return true;
    return std::find(own.begin(), own.end(), address) != own.end();
}

std::optional<std::time_t> GatewayStartTime() {
    // The marker is an abstract socket: find its inode, then the process holding it.
    const std::string marker = "@" + platform::RunningMarkerName();
    std::ifstream unixSockets("/proc/net/unix");
    std::string line, inode;
    while (std::getline(unixSockets, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, st, node, path;
        if (fields >> num >> refs >> protocol >> flags >> type >> st >> node >> path && path == marker) {
            inode = node;
            break;
        }
    }
    if (inode.empty())
        return std::nullopt;
    const std::string target = "socket:[" + inode + "]";
    DIR* processes = ::opendir("/proc");
    if (processes == nullptr)
        return std::nullopt;
    std::string holder;
    while (dirent* p = ::readdir(processes)) {
        if (p->d_name[0] < '1' || p->d_name[0] > '9')
            continue;
        std::string fdDir = std::string("/proc/") + p->d_name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (fds == nullptr)
            continue;
        while (dirent* f = ::readdir(fds)) {
            char link[64];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            if (n > 0 && std::string_view(link, static_cast<std::size_t>(n)) == target) {
                holder = p->d_name;
                break;
            }
        }
        ::closedir(fds);
        if (!holder.empty())
            break;
    }
    ::closedir(processes);
    if (holder.empty())
        return std::nullopt;
    // Field 22 of the process's stat line is its start in clock ticks after boot.
    std::ifstream statFile("/proc/" + holder + "/stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    unsigned long long startTicks = 0;
    for (int i = 3; i <= 22 && rest >> field; ++i) {
        if (i == 22)
            startTicks = std::stoull(field);
    }
    std::ifstream kernelStat("/proc/stat");
    long long bootTime = -1;
    while (std::getline(kernelStat, line)) {
        if (line.starts_with("btime "))
            bootTime = std::stoll(line.substr(6));
    }
    long ticks = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || startTicks == 0 || ticks <= 0)
        return std::nullopt;
    return static_cast<std::time_t>(bootTime + static_cast<long long>(startTicks / static_cast<unsigned long long>(ticks)));
}

std::optional<std::time_t> StoreChangeTime(const std::string& path) {
    std::optional<std::time_t> latest;
    for (const std::string& file : {path, path + "-wal"}) {
        struct stat info {};
        if (stat(file.c_str(), &info) == 0 && (!latest || info.st_mtime > *latest))
            latest = info.st_mtime;
    }
    return latest;
}

} // namespace check
