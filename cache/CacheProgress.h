#pragma once
// How the cache jobs (refresh walk, index load) report what they do. The browser maps this to
// its progress and status bars; `norvo cache` to a line on the terminal; tests record it.
// The jobs call it from the thread they run on; a job on a worker thread reports into a
// CacheProgressSink, which the window reads on its own thread.

#include "platform/Presenter.h"

#include <string>
#include <string_view>

namespace cache {

/// What follows a status message: a repaint and a progress step or reset, a repaint alone
/// (Plain), or nothing, not even the repaint (TextOnly).
enum class StatusMark { Plain, Step, Reset, TextOnly };

class CacheProgress {
public:
    virtual ~CacheProgress() = default;

    virtual void SetStepSize(int size) { (void)size; }
    virtual void Step() {}
    virtual void Reset() {}
    /// Puts `text` into the status line; `repaint` is false for texts marked text only.
    virtual void ShowStatus(std::string_view text, bool repaint) {
        (void)text;
        (void)repaint;
    }

    /// Message `id` of the string table, its "%1" or "%s" filled with `argument`, then the step
    /// or reset its mark asks for. Displays that show only some messages (a terminal line that
    /// redraws ten times a second) override this to skip the formatting.
    virtual void ShowStatusMessage(int id, std::string_view argument, StatusMark mark);

    /// A message box with message `id` (its "%1" or "%s" filled with `argument`): the refresh's
    /// 135 and 136, the load's 142.
    platform::Answer ShowMessage(int id, std::string_view argument, platform::Buttons buttons);
    /// A message box with `text`, a message of the table with more said after it (135 and why).
    /// The base shows it through the presenter on the calling thread, which must then be the one
    /// that may show windows; a sink hands it to that thread.
    virtual platform::Answer ShowMessageText(std::string_view text, platform::Buttons buttons);
};

/// Message `id` with its first "%1" or "%s" replaced by `argument` (the argument is never read
/// as a format).
std::string FormatCacheMessage(int id, std::string_view argument = {});

/// The browser's progress bar: a range of 0 to 100, a step size, and a position that wraps
/// to the start when a step passes the end.
class ProgressCounter {
public:
    void SetStepSize(int size) { m_step = size; }
    void Step();
    void Reset() { m_position = kMinimum; }
    int Position() const { return m_position; }

    static constexpr int kMinimum = 0;
    static constexpr int kMaximum = 100;

private:
    int m_position = kMinimum;
    int m_step = 10;
};

} // namespace cache
