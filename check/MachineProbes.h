#pragma once
// What the check asks of this machine: whether a port can be bound, what a folder is and whether
// it can be written, which addresses are this machine's own, and when the running gateway started.
// Each probe is brief and leaves nothing behind: a socket is closed at once, nothing is created.

#include "platform/Current.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace check {

enum class PortState {
    Free,
    InUse,       // another program holds it
    NeedsRights, // refused for want of rights (a port below 1024 for an ordinary user)
    Unknown,     // the probe itself failed
};

/// Binds the port on all addresses as the gateway would, and lets it go at once: TCP with
/// SO_REUSEADDR (a port left in TIME_WAIT is not in use) and listening, or UDP.
PortState ProbePort(int port, bool udp);

/// The probe the check uses; tests that are not about ports install one that finds every port
/// free, so that what else runs on the machine does not change their outcome.
class PortProber {
public:
    virtual ~PortProber() = default;
    virtual PortState Probe(int port, bool udp) = 0;
};
PortProber& CurrentPortProber();
/// The probe of this machine (ProbePort).
PortProber& SystemPortProber();
using ScopedPortProber = platform::ScopedCurrent<PortProber>;

struct FolderState {
    enum Kind {
        Writable,       // a folder this user can write into
        Creatable,      // missing, and the nearest folder above it can be written into
        NotCreatable,   // missing, and it could not be created
        NotFolder,      // something else stands at the path
        NotWritable,    // a folder this user cannot write into
    } kind = NotCreatable;
    /// The path as the file system names it (UTF-8, "/" separators).
    std::string path;
    /// For NotCreatable: the nearest part of the path that exists, or empty.
    std::string existingParent;
    /// For NotCreatable: whether that part is a folder (else a file, which no folder can be below).
    bool existingParentIsFolder = false;
    /// Free bytes for this user on the folder's file system (or its nearest existing parent's).
    std::optional<std::uint64_t> freeBytes;
};

/// Examines the folder a stored directory value names (Windows-1252, "\" or "/" separators),
/// without creating anything.
FolderState ExamineFolder(const std::string& storedPath);

/// The IPv4 addresses of this machine's interfaces (loopback included).
std::vector<std::uint32_t> LocalAddresses();
/// Whether `address` is one this machine answers on: the loopback block, 0.0.0.0 or one of `own`.
bool IsLocalAddress(std::uint32_t address, const std::vector<std::uint32_t>& own);

/// When the process holding the running marker started, or nullopt when that cannot be told.
std::optional<std::time_t> GatewayStartTime();
/// When the store at `path` last changed (its file or its write-ahead log), or nullopt.
std::optional<std::time_t> StoreChangeTime(const std::string& path);

} // namespace check
