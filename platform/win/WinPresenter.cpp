// The library's messages on Windows: message boxes without an owner window.

#include "platform/Presenter.h"

#include <windows.h>

#include <cstdlib>
#include <string>

namespace platform {
namespace {

// Buttons::Ok and any value outside the enumeration end at the plain OK box.
UINT ButtonFlags(Buttons buttons) {
    switch (buttons) {
    case Buttons::OkCancel:
        return MB_OKCANCEL;
    case Buttons::YesNo:
        return MB_YESNO;
    case Buttons::YesNoCancel:
        return MB_YESNOCANCEL;
    case Buttons::RetryCancel:
        return MB_RETRYCANCEL;
    case Buttons::Ok:
        break;
    }
    return MB_OK;
}

UINT IconFlags(Icon icon) {
    switch (icon) {
    case Icon::Information:
        return MB_ICONINFORMATION;
    case Icon::Warning:
        return MB_ICONWARNING;
    case Icon::Error:
        return MB_ICONERROR;
    case Icon::Question:
        return MB_ICONQUESTION;
    case Icon::None:
        break;
    }
    return 0;
}

class MessageBoxPresenter final : public Presenter {
public:
    Answer ShowMessage(std::string_view title, std::string_view text, Buttons buttons, Icon icon) override {
        // The views need not end in a zero byte, so both are copied into strings, which live until
        // the call returns.
        int answer = MessageBoxA(nullptr, std::string(text).c_str(), std::string(title).c_str(),
                                 ButtonFlags(buttons) | IconFlags(icon));
        // MessageBoxA answers 0 when it could not show the box; the default answer for these
        // buttons then stands in. Otherwise the number is cast as it is, so the values of Answer
        // must equal the system's IDOK, IDCANCEL and so on.
        return answer == 0 ? DefaultAnswer(buttons) : static_cast<Answer>(answer);
    }
    bool ShowNotice(std::string_view title, std::string_view text, bool) override {
        ShowMessage(title, text, Buttons::Ok, Icon::Information);
        return false;
    }
    // There is no folder dialog here: the answer is false and the string stays untouched.
    bool PickFolder(std::string_view, std::string*) override { return false; }
    bool OpenAddress(std::string_view) override { return false; }
};

} // namespace

// The variable is read at each call, so a change to it counts from the next message on. Only the
// exact text "stderr" selects the console.
Presenter& SystemPresenter() {
    static ConsolePresenter console;
    static MessageBoxPresenter boxes;
    const char* choice = std::getenv("NORVO_MESSAGES");
    if (choice && std::string_view(choice) == "stderr")
        return console;
    return boxes;
}

} // namespace platform
