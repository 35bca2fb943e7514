/*
 * Sleeps by blocking the calling thread, unless a double is installed; the system clock is one
 * shared object built on first use.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform {
namespace {

class SystemClock final : public Clock {
public:
    void Sleep(std::uint32_t milliseconds) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
};

} // namespace

Clock& CurrentClock() {
    static SystemClock clock;
    return Current<Clock>::Get(clock);
}

} // namespace platform
