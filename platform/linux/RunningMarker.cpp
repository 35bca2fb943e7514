/*
 * Claims a name by binding an abstract Unix socket to it, and finds when the process holding a
 * name started by searching /proc. A successful bind hands the caller an object that owns the
 * socket, and the name stays taken while that socket is open. The lookup goes from name to socket
 * inode, from inode to process and from process to start time, and gives nullopt when a step finds
 * nothing.
 */
#include "platform/RunningMarker.h"

#include "platform/linux/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace platform {
namespace {

class SocketMarker final : public HeldMarker {
public:
    explicit SocketMarker(UniqueFd fd) : m_fd(std::move(fd)) {}

private:
    UniqueFd m_fd;
};

class AbstractSocketMarkers final : public MarkerSpace {
public:
    MarkerStatus Create(std::string_view name, std::unique_ptr<HeldMarker>* held) override {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The abstract namespace: a leading zero byte, then the name's bytes, no terminator.
        if (name.empty() || name.size() > sizeof address.sun_path - 1)
            return MarkerStatus::Failed;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        // In an abstract name zero bytes count, so passing the size of the whole structure would
        // bind a different, zero-padded name. With sun_path at offset 2, a five-byte name gives 2
        // + 1 + 5 = 8.
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            return MarkerStatus::Failed;
        // The bind both tests and claims the name, so two processes racing for it cannot both
        // succeed.
        if (::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
            return errno == EADDRINUSE ? MarkerStatus::AlreadyExists : MarkerStatus::Failed;
        *held = std::make_unique<SocketMarker>(std::move(fd));
        return MarkerStatus::Created;
    }
};

} // namespace

MarkerSpace& CurrentMarkerSpace() {
    static AbstractSocketMarkers markers;
    return Current<MarkerSpace>::Get(markers);
}

std::optional<std::time_t> MarkerHolderStartTime(const std::string& name) {
    // The marker is an abstract socket: find its inode, then the process holding it.
    const std::string marker = "@" + name;
    std::ifstream unixSockets("/proc/net/unix");
    std::string line, inode;
    while (std::getline(unixSockets, line)) {
        std::istringstream fields(line);
        std::string num, refs, protocol, flags, type, st, node, path;
        // Sockets without a name have no eighth field, so the last extraction fails and the line
        // is skipped.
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
        // The descriptors of another user's process may be unreadable; such a process is passed
        // over, and if it is the holder the result is nullopt.
        if (fds == nullptr)
            continue;
        while (dirent* f = ::readdir(fds)) {
            char link[64];
            ssize_t n = ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            // readlink writes no terminator, so the comparison relies on the returned length.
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
    // The command name in field 2 may itself hold spaces and parentheses, so fields are counted
    // from the last one; the first read after it is field 3.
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
    // With a boot time of 1700000000, 100 ticks a second and 12345 start ticks, this gives
    // 1700000123; the fraction of a second is dropped.
    return static_cast<std::time_t>(bootTime + static_cast<long long>(startTicks / static_cast<unsigned long long>(ticks)));
}

} // namespace platform
