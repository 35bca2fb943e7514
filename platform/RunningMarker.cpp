#include "platform/RunningMarker.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>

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
        // The length is part of an abstract name, so passing the whole structure would make the
        // trailing zeros count. For "abc" it is the offset of sun_path plus 4.
        auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());

        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (!fd)
            return MarkerStatus::Failed;
        // Testing and claiming the name are one step in the kernel, so of two processes racing for
        // it just one succeeds. The name is held without listening.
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

} // namespace platform
