#pragma once
// What makes the sheet's boxes (messages, the notice, About, the busy box) usable by keyboard and
// screen reader: they are announced with their text, their buttons have mnemonics that do not
// clash, and focus goes back to the control that had it when they close.

#include <QtCore/QPointer>
#include <QtCore/QString>

class QWidget;

namespace admin {

/// Remembers the control that has focus now and gives focus back to it (and its window) when
/// given back or destroyed, if it is still there to take it.
class FocusReturn {
public:
    FocusReturn();
    FocusReturn(const FocusReturn&) = delete;
    FocusReturn& operator=(const FocusReturn&) = delete;
    ~FocusReturn();

    void GiveBack();

private:
    QPointer<QWidget> m_control;
};

/// Sets up `box` for screen readers and keyboard users: `text` becomes its accessible
/// description (a screen reader reads it with the box's title when the box opens), every button
/// in it without a mnemonic gets one that no other button of the box uses, and focus returns, each
/// time the box closes, to the control that had it when the box was shown.
void MakeAccessible(QWidget* box, const QString& text);

/// Gives each button of `box` that has no mnemonic the first letter of its caption that no other
/// button of the box uses.
void AddMnemonics(QWidget* box);

} // namespace admin
