#include "platform/Presenter.h"

#include "platform/TextEncoding.h"
#include "resources/Strings.h"

#include <cstdio>
#include <string>

namespace platform {
namespace {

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
    // Messages are stored text (they quote stored values); the terminal gets its own encoding.
    std::string shown = TerminalFromWindows1252(title) + ": " + TerminalFromWindows1252(text);
    std::fprintf(stderr, "%s\n", shown.c_str());
    return DefaultAnswer(buttons);
}

bool ConsolePresenter::ShowNotice(std::string_view title, std::string_view text, bool) {
    ShowMessage(title, text, Buttons::Ok, Icon::Information);
    return false;
}

bool ConsolePresenter::PickFolder(std::string_view, std::string*) {
    return false;
}

bool ConsolePresenter::OpenAddress(std::string_view address) {
    std::fprintf(stderr, "Open: %s\n", TerminalFromWindows1252(address).c_str());
    return true;
}

Presenter& CurrentPresenter() {
    static ConsolePresenter console;
    Presenter* p = Installed();
    return p ? *p : console;
}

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
