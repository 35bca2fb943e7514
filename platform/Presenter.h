#pragma once
// Everything the user is shown or asked goes through one presenter, so that the windowed
// product shows dialogs, the command-line hosts print, and tests record and answer from a script.

#include <string>
#include <string_view>

namespace platform {

enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel };
enum class Icon { None, Information, Warning, Error, Question };

/// Answers carry the platform's button numbers.
enum class Answer { Ok = 1, Cancel = 2, Retry = 4, Yes = 6, No = 7 };

/// The button a message box returns when the user just presses Enter.
Answer DefaultAnswer(Buttons buttons);

class Presenter {
public:
    virtual ~Presenter() = default;
    virtual Answer ShowMessage(std::string_view title, std::string_view text, Buttons buttons, Icon icon) = 0;
    /// The notice dialog: a text, an OK button and, when offered, "Never display this message.".
    /// Returns whether the user ticked that box.
    virtual bool ShowNotice(std::string_view title, std::string_view text, bool offerNeverAgain) = 0;
    /// The folder picker; false when cancelled.
    virtual bool PickFolder(std::string_view title, std::string* folder) = 0;
    /// Opens a web address with the user's browser; false when it could not.
    virtual bool OpenAddress(std::string_view address) = 0;
};

/// Prints every message to stderr as "TITLE: TEXT" and answers with the default button.
class ConsolePresenter : public Presenter {
public:
    Answer ShowMessage(std::string_view title, std::string_view text, Buttons buttons, Icon icon) override;
    bool ShowNotice(std::string_view title, std::string_view text, bool offerNeverAgain) override;
    bool PickFolder(std::string_view title, std::string* folder) override;
    bool OpenAddress(std::string_view address) override;
};

/// The presenter in force; this system's own until one is installed.
Presenter& CurrentPresenter();

/// This system's own presenter: a ConsolePresenter on Linux; on Windows message boxes without an
/// owner window, or a ConsolePresenter when the host asks for standard error through
/// NORVO_MESSAGES=stderr (the command-line hosts do: a message box under a display-less
/// Windows emulation would wait for ever).
Presenter& SystemPresenter();

/// Installs a presenter for the lifetime of this object.
class ScopedPresenter {
public:
    explicit ScopedPresenter(Presenter& presenter);
    ScopedPresenter(const ScopedPresenter&) = delete;
    ScopedPresenter& operator=(const ScopedPresenter&) = delete;
    ~ScopedPresenter();

private:
    Presenter* m_previous;
};

/// Shows a message of the application's string table with an OK button.
Answer ShowMessageNumber(int id, Buttons buttons = Buttons::Ok, Icon icon = Icon::None);

} // namespace platform
