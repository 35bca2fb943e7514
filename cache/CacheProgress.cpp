/*
 * Turns message ids into text and passes it to whichever display a CacheProgress subclass
 * implements, with message boxes going to the presenter unless overridden.
 */
#include "cache/CacheProgress.h"

#include "platform/Presenter.h"
#include "resources/Strings.h"

namespace cache {

// "%1" wins over "%s" wherever each stands, and only one placeholder is filled. A pattern with
// neither comes back unchanged and the argument is dropped.
std::string FormatCacheMessage(int id, std::string_view argument) {
    std::string_view pattern = resources::LoadMessage(id);
    std::string text(pattern);
    std::size_t at = text.find("%1");
    if (at == std::string::npos)
        at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, argument);
    return text;
}

void CacheProgress::ShowStatusMessage(int id, std::string_view argument, StatusMark mark) {
    ShowStatus(FormatCacheMessage(id, argument), mark != StatusMark::TextOnly);
    if (mark == StatusMark::Step)
        Step();
    else if (mark == StatusMark::Reset)
        Reset();
}

platform::Answer CacheProgress::ShowMessage(int id, std::string_view argument, platform::Buttons buttons) {
    return ShowMessageText(FormatCacheMessage(id, argument), buttons);
}

platform::Answer CacheProgress::ShowMessageText(std::string_view text, platform::Buttons buttons) {
    return platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, buttons, platform::Icon::None);
}

void ProgressCounter::Step() {
    m_position += m_step;
    // Exactly 100 is kept, so a full bar can be seen; from 95 a step of 10 reaches 105 and wraps
    // to 5.
    if (m_position > kMaximum)
        m_position = kMinimum + (m_position - kMaximum) % (kMaximum - kMinimum);
}

} // namespace cache
