#pragma once
// A modal box that keeps the window repainting while slow work runs on threads of its own: it
// shows a line of text and, when asked for, a Cancel button, and closes by itself once every piece
// of work it started has ended. Used by the test dial, so that dialing never freezes the sheet.

#include <QtWidgets/QDialog>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

class QLabel;
class QPushButton;

namespace admin {

class CBusyBox : public QDialog {
    Q_OBJECT

public:
    /// `onCancel`, when given, is offered as the Cancel button (and Escape and the close box); it
    /// runs on the sheet's thread and must not block: it starts more work instead.
    CBusyBox(QWidget* owner, std::string_view text, std::function<void()> onCancel = {});
    /// Waits for every piece of work still running.
    ~CBusyBox() override;

    void SetText(std::string_view text);
    void SetCancelEnabled(bool enabled);
    /// Runs `work` on a thread of its own.
    void Start(std::function<void()> work);
    /// Shows the box modally until every piece of work started has ended.
    void RunModal();

public slots:
    void reject() override;

private:
    void WorkEnded();

    QLabel* m_text;
    QPushButton* m_cancel;
    std::function<void()> m_onCancel;
    std::vector<std::thread> m_threads;
    int m_running = 0;
};

} // namespace admin
