#pragma once
// The running marker: a named kernel object whose creation tells whether one of that name already
// existed, and which disappears when its holder ends, however it ends. The gateway holds it while it
// runs; the service controller probes it (create, look, release) to tell whether the gateway runs.
//
// On this platform the marker is a Unix socket bound to the name in the abstract namespace: the
// kernel refuses a second binding of the name and drops the name with the last descriptor.

#include "platform/Current.h"

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

enum class MarkerStatus {
    Created,       // the name was free; the caller now holds it
    AlreadyExists, // another holder has it; the caller holds nothing
    Failed,        // the object could not be made at all
};

/// A marker held by this process; destroying it releases the name.
class HeldMarker {
public:
    virtual ~HeldMarker() = default;
};

class MarkerSpace {
public:
    virtual ~MarkerSpace() = default;
    /// Creates the marker `name`. Only with Created is `held` set.
    virtual MarkerStatus Create(std::string_view name, std::unique_ptr<HeldMarker>* held) = 0;
};

/// The installed double, else the abstract-namespace markers of this system.
MarkerSpace& CurrentMarkerSpace();
using ScopedMarkerSpace = ScopedCurrent<MarkerSpace>;

/// When the process that holds the marker `name` started; nullopt when nobody holds it or the
/// system does not tell.
std::optional<std::time_t> MarkerHolderStartTime(const std::string& name);

} // namespace platform
