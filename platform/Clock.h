#pragma once
// Every wait of the system goes through the current clock, so that tests of the polling loops run
// with a clock that only records what it was asked to sleep.

#include "platform/Current.h"

#include <cstdint>

namespace platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual void Sleep(std::uint32_t milliseconds) = 0;
};

/// The installed double, else the system's clock.
Clock& CurrentClock();
using ScopedClock = ScopedCurrent<Clock>;

} // namespace platform
