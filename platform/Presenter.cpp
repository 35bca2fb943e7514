#include "platform/Presenter.h"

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
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(title.size()), title.data(), static_cast<int>(text.size()),
                 text.data());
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
    std::fprintf(stderr, "Open: %.*s\n", static_cast<int>(address.size()), address.data());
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
