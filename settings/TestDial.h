#pragma once
// The Internet Connection page's test dial without a window: one dial of the dial-up library,
// which another thread may cancel, and the hang-up that follows it. The page runs Dial and Cancel
// behind its busy box and turns the result into a message.

#include "settings/DialUp.h"

#include <mutex>
#include <string>

namespace admin {

enum class TestDialOutcome { Connected, Failed, Cancelled };

struct TestDialResult {
    TestDialOutcome outcome = TestDialOutcome::Cancelled;
    /// For a failed dial: the library's text for its error, else "Dial failed with error N.".
    std::string text;
};

class TestDial {
public:
    /// `library` is loaded and complete, and outlives the dial.
    TestDial(const DialUpLibrary& library, const ras::RASDIALPARAMSA& params);

    /// Dials and returns once the dial has ended. Runs once, on a thread of its own.
    void Dial();
    /// Ends the dial from another thread: hangs up as soon as the library has handed out the
    /// connection's handle, which ends a dial in progress, and returns then, or once the dial has
    /// ended without a handle. A cancelled dial counts as cancelled however it ended.
    void Cancel();

    /// Once Dial, and Cancel if called, have returned.
    TestDialResult Result() const;
    /// Whether a connection is left to hang up: after a dial that connected, or failed once the
    /// library had a handle, or was cancelled without a successful hang-up.
    bool HangUpPending() const;
    /// Hangs up that connection (it may take its time); then none is pending.
    void HangUp();

private:
    const DialUpLibrary& m_library;
    ras::RASDIALPARAMSA m_params;
    mutable std::mutex m_mutex;
    bool m_ended = false;
    bool m_cancelled = false;
    /// Written by the library while it dials (read with PublishedHandle until the dial ends).
    ras::HRASCONN m_connection = 0;
    ras::DWORD m_error = ras::kSuccess;
    ras::DWORD m_cancelHangUp = ras::ERROR_INVALID_HANDLE;
    bool m_hungUp = false;
};

} // namespace admin
