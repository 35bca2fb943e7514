/*
 * Runs one dial on one thread while another may cancel it. The mutex guards the flags and result
 * codes, and is not held during the library's Dial and HangUp calls, which can take long.
 */
#include "settings/TestDial.h"

#include "platform/Clock.h"
#include "platform/Text.h"
#include "resources/Strings.h"

namespace admin {
namespace {

// The library gives no notice when it hands out the handle: a cancel looks for it this often
// (in milliseconds, on the current clock) until the dial ends.
constexpr std::uint32_t kHandleLookIntervalMs = 10;

} // namespace

TestDial::TestDial(const DialUpLibrary& library, const ras::RASDIALPARAMSA& params)
    : m_library(library), m_params(params) {}

void TestDial::Dial() {
    ras::DWORD error = m_library.Dial(&m_params, &m_connection);
    {
        std::lock_guard lock(m_mutex);
        m_error = error;
        m_ended = true;
    }
}

void TestDial::Cancel() {
    std::unique_lock lock(m_mutex);
    m_cancelled = true;
    ras::HRASCONN handed = 0;
    while ((handed = PublishedHandle(m_connection)) == 0 && !m_ended) {
        // The lock is let go while sleeping so that Dial can record its end; holding it would keep
        // m_ended false and the loop running.
        lock.unlock();
        platform::CurrentClock().Sleep(kHandleLookIntervalMs);
        lock.lock();
    }
    if (handed == 0)
        return;
    lock.unlock();
    ras::DWORD hangUp = m_library.HangUp(handed);
    lock.lock();
    m_cancelHangUp = hangUp;
}

TestDialResult TestDial::Result() const {
    std::lock_guard lock(m_mutex);
    if (m_cancelled)
        return {TestDialOutcome::Cancelled, {}};
    if (m_error == ras::kSuccess)
        return {TestDialOutcome::Connected, {}};
    std::string text = m_library.ErrorText(m_error);
    if (text.empty())
        text = platform::FormatMessageText(resources::kDialFailed, {std::to_string(m_error)});
    return {TestDialOutcome::Failed, text};
}

bool TestDial::HangUpPending() const {
    std::lock_guard lock(m_mutex);
    if (m_hungUp || m_connection == 0)
        return false;
    // m_cancelHangUp starts as an error, so a cancelled dial that got a handle stays pending until
    // a hang-up has succeeded.
    return !m_cancelled || m_cancelHangUp != ras::kSuccess;
}

void TestDial::HangUp() {
    ras::HRASCONN connection = 0;
    {
        std::lock_guard lock(m_mutex);
        connection = m_connection;
        // Set before the call and whatever its result, so a connection is not reported as pending
        // again.
        m_hungUp = true;
    }
    if (connection != 0)
        m_library.HangUp(connection);
}

} // namespace admin
