/*
 * Answers the check's questions about ports, folders, addresses and file times by asking the
 * platform layer and turning its replies into the check's own types. Port questions go through a
 * replaceable prober, whose system version ends in ProbePort; the other probes are plain functions
 * that share no state. ExamineFolder does the most work: it looks at the path itself first, then
 * climbs towards the root until something exists.
 */
#include "check/MachineProbes.h"

#include "platform/FileSystem.h"
#include "platform/GatewayNames.h"
#include "platform/Network.h"
#include "platform/RunningMarker.h"
#include "platform/TextEncoding.h"

#include <algorithm>
#include <string>

namespace check {
namespace {

/// The path without its last level ("/a/b/c/" and "/a/b/c" both give "/a/b"); empty at the top.
std::string ParentOf(std::string path) {
    // Stops at a lone "/", so the root is still recognised below and ends the climb.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path == "/")
        return {};
    // "/a/b" gives "/a" and "/a" gives "/". Each result is shorter than its input, so a caller
    // that keeps climbing comes to an end.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

PortState ProbePort(int port, bool udp) {
    switch (platform::TryBindPort(port, udp)) {
    case platform::PortBinding::Free:
        return PortState::Free;
    case platform::PortBinding::InUse:
        return PortState::InUse;
    case platform::PortBinding::NeedsRights:
        return PortState::NeedsRights;
    case platform::PortBinding::Unknown:
        break;
    }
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
    // Must come before any splitting: the trimming below and ParentOf know only "/" as a
    // separator.
    std::replace(path.begin(), path.end(), '\\', '/');
    state.path = path;
    const auto exists = [](platform::PathKind kind) {
        return kind == platform::PathKind::Folder || kind == platform::PathKind::File;
    };
    // "/a/f/" where f is a file names f (stat says ENOTDIR for the separator): what stands there is no
    // folder, rather than a missing one.
    std::string named = path;
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    if (platform::PathKind kind = named.empty() ? platform::PathKind::Missing : platform::KindOfPath(named); exists(kind)) {
        state.freeBytes = platform::FreeBytesAt(named);
        if (kind != platform::PathKind::Folder)
            state.kind = FolderState::NotFolder;
        else
            state.kind = platform::MayWriteInto(named) ? FolderState::Writable : FolderState::NotWritable;
        return state;
    }
    // Missing: it can be created when the nearest level that exists is a folder this user may
    // write into (every level in between is created there).
    for (std::string parent = ParentOf(path); !parent.empty(); parent = ParentOf(parent)) {
        platform::PathKind kind = platform::KindOfPath(parent);
        if (!exists(kind))
            continue;
        // The nearest existing level decides. For "/srv/cache/web" with only "/srv" present,
        // "/srv/cache" is passed over and "/srv" settles the answer.
        state.existingParent = parent;
        state.existingParentIsFolder = kind == platform::PathKind::Folder;
        state.freeBytes = platform::FreeBytesAt(parent);
        bool creatable = state.existingParentIsFolder && platform::MayWriteInto(parent);
        state.kind = creatable ? FolderState::Creatable : FolderState::NotCreatable;
        return state;
    }
    // No level exists, as for an empty path: the kind keeps its default NotCreatable and
    // existingParent stays empty.
    return state;
}

std::vector<std::uint32_t> LocalAddresses() {
    return platform::LocalAddresses();
}

bool IsLocalAddress(std::uint32_t address, const std::vector<std::uint32_t>& own) {
    if ((address >> 24) == 127 || address == 0)
        return true;
    return std::find(own.begin(), own.end(), address) != own.end();
}

std::optional<std::time_t> GatewayStartTime() {
    return platform::MarkerHolderStartTime(platform::RunningMarkerName());
}

std::optional<std::time_t> StoreChangeTime(const std::string& path) {
    std::optional<std::time_t> latest;
    // Recent writes may be in the log alone, so the later time wins: file 1000 and log 1500 give
    // 1500. A file without a time is skipped.
    for (const std::string& file : {path, path + "-wal"}) {
        std::optional<std::time_t> written = platform::LastWriteTime(file);
        if (written && (!latest || *written > *latest))
            latest = written;
    }
    return latest;
}

} // namespace check
