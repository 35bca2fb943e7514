/*
 * Asks for the platform id on each call and compares it with the NT one; no answer is kept.
 */
#include "service/PlatformTest.h"

#include "platform/SystemInfo.h"

namespace service {

bool IsWindows95() {
    return platform::CurrentSystemInfo().PlatformId() != platform::VER_PLATFORM_WIN32_NT;
}

} // namespace service
