#include "admin/DialogAccess.h"

#include "admin/Accessibility.h"

#include <QtCore/QEvent>
#include <QtGui/QKeySequence>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <optional>

namespace admin {
namespace {

/// Watches a box: when it is shown it remembers where focus was outside it, and when it is hidden
/// it gives focus back there.
class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QWidget* box) : QObject(box), m_box(box) { box->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_box && event->type() == QEvent::Show) {
            QWidget* focus = QApplication::focusWidget();
            if (!m_return && !(focus && m_box->isAncestorOf(focus)))
                m_return.emplace();
        } else if (watched == m_box && event->type() == QEvent::Hide) {
            m_return.reset(); // gives it back
        }
        return false;
    }

private:
    QWidget* m_box;
    std::optional<FocusReturn> m_return;
};

} // namespace

FocusReturn::FocusReturn() : m_control(QApplication::focusWidget()) {}

FocusReturn::~FocusReturn() {
    GiveBack();
}

void FocusReturn::GiveBack() {
    QWidget* control = m_control;
    m_control = nullptr;
    if (control == nullptr || !control->isVisible() || !control->isEnabled())
        return;
    // The box's window has gone: its owner is made active again first, or a system without a
    // window manager leaves the keyboard with no window at all.
    control->activateWindow();
    control->setFocus(Qt::OtherFocusReason);
}

void AddMnemonics(QWidget* box) {
    const QList<QAbstractButton*> buttons = box->findChildren<QAbstractButton*>();
    QString used;
    for (QAbstractButton* button : buttons) {
        if (std::optional<QChar> letter = MnemonicOf(button->text()))
            used += *letter;
    }
    for (QAbstractButton* button : buttons) {
        QString caption = button->text();
        if (MnemonicOf(caption))
            continue;
        for (qsizetype i = 0; i < caption.size(); ++i) {
            const QChar letter = caption[i].toUpper();
            if (!letter.isLetterOrNumber() || used.contains(letter))
                continue;
            used += letter;
            caption.insert(i, QLatin1Char('&'));
            button->setText(caption);
            break;
        }
    }
}

void MakeAccessible(QWidget* box, const QString& text) {
    box->setAccessibleDescription(text);
    AddMnemonics(box);
    new FocusKeeper(box);
}

} // namespace admin
