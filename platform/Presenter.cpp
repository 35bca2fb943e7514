/*
 * Routes what the user is shown or asked through one process-wide presenter pointer, and
 * implements the presenter that prints to stderr instead of asking. ScopedPresenter swaps the
 * pointer and puts the former one back when it ends. While the pointer is null, the system's own
 * presenter serves.
 */
#include "platform/Presenter.h"

#include "platform/TerminalText.h"
#include "resources/Strings.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

// Returned by reference, so that ScopedPresenter can both read and replace the pointer.
Presenter*& Installed() {
    static Presenter* presenter = nullptr;
    return presenter;
}

} // namespace

Answer DefaultAnswer(Buttons buttons) {
    switch (buttons) {
    case Buttons::YesNo:
    case Buttons::YesNoCancel:
        return Answer::Yes;
    case Buttons::RetryCancel:
        return Answer::Retry;
    case Buttons::Ok:
    case Buttons::OkCancel:
        break;
    }
    return Answer::Ok;
}

Answer ConsolePresenter::ShowMessage(std::string_view title, std::string_view text, Buttons buttons, Icon) {
    // Messages are stored text (they quote stored values and file names): converted for the terminal and
    // printed so that they cannot drive it.
    std::string line = StoredTextForTerminal(title) + ": " + StoredTextForTerminal(text, TerminalLayout::Lines) + "\n";
    std::fputs(line.c_str(), stderr);
    return DefaultAnswer(buttons);
}

bool ConsolePresenter::ShowNotice(std::string_view title, std::string_view text, bool) {
    ShowMessage(title, text, Buttons::Ok, Icon::Information);
    // Nobody can tick a box on a console, so the notice stays enabled.
    return false;
}

bool ConsolePresenter::PickFolder(std::string_view, std::string*) {
    return false;
}

bool ConsolePresenter::OpenAddress(std::string_view address) {
    std::fprintf(stderr, "Open: %s\n", StoredTextForTerminal(address).c_str());
    return true;
}

Presenter& CurrentPresenter() {
    Presenter* p = Installed();
    return p ? *p : SystemPresenter();
}

// The old pointer is saved before the body overwrites it. Nested scopes must end in reverse order,
// or a stale presenter comes back into force.
ScopedPresenter::ScopedPresenter(Presenter& presenter) : m_previous(Installed()) {
    Installed() = &presenter;
}
ScopedPresenter::~ScopedPresenter() {
    Installed() = m_previous;
}

Answer ShowMessageNumber(int id, Buttons buttons, Icon icon) {
    return CurrentPresenter().ShowMessage(resources::kApplicationTitle, resources::LoadMessage(id), buttons, icon);
}

} // namespace platform
