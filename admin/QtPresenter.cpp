#include "admin/QtPresenter.h"

#include "admin/CNoticeDlg.h"
#include "admin/DataExchange.h"
#include "admin/DialogAccess.h"
#include "platform/Text.h"
#include "resources/AccessibleNames.h"
#include "resources/Strings.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMessageBox>

namespace admin {
namespace {

using platform::Answer;
using platform::Buttons;

/// Messages, titles and addresses are stored text.
QString ToQt(std::string_view text) {
    return QtFromStoredText(text);
}

/// The string table ends lines with "\r\n" or "\r"; a label breaks at "\n".
QString DisplayText(std::string_view text) {
    QString shown = ToQt(text);
    // The pair must go first. If single "\r" were replaced before it, "a\r\nb" would become
    // "a\n\nb" and show an empty line.
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

// Prefers the active modal window, so a message raised from inside a dialog belongs to that dialog
// and not to the window behind it. The result is null when the application has no active window,
// and the new dialog then has no parent.
QWidget* Owner() {
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return QApplication::activeWindow();
}

QMessageBox::StandardButtons ToQt(Buttons buttons) {
    switch (buttons) {
    case Buttons::OkCancel:
        return QMessageBox::Ok | QMessageBox::Cancel;
    case Buttons::YesNo:
        return QMessageBox::Yes | QMessageBox::No;
    case Buttons::YesNoCancel:
        return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case Buttons::RetryCancel:
        return QMessageBox::Retry | QMessageBox::Cancel;
    case Buttons::Ok:
        break;
    }
    // Buttons::Ok arrives here through its break, as would a value outside the enumeration, so a
    // box has at least one button.
    return QMessageBox::Ok;
}

/// A box's icon, and what a screen reader calls it.
struct IconKind {
    QMessageBox::Icon shown;
    std::string_view name;
};

IconKind KindOf(platform::Icon icon) {
    switch (icon) {
    case platform::Icon::Information:
        return {QMessageBox::Information, resources::kNameInformationIcon};
    case platform::Icon::Warning:
        return {QMessageBox::Warning, resources::kNameWarningIcon};
    case platform::Icon::Error:
        return {QMessageBox::Critical, resources::kNameErrorIcon};
    case platform::Icon::Question:
        return {QMessageBox::Question, resources::kNameQuestionIcon};
    case platform::Icon::None:
        break;
    }
    return {QMessageBox::NoIcon, {}};
}

// The button alone decides in the five named cases; asked matters only for another result. A YesNo
// box offers no Cancel, so there the fallback is No.
Answer FromQt(int button, Buttons asked) {
    switch (button) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Retry:
        return Answer::Retry;
    case QMessageBox::Cancel:
        return Answer::Cancel;
    default:
        // Closed with Escape or the close box: the box's cancel, or its only button.
        return asked == Buttons::Ok ? Answer::Ok : (asked == Buttons::YesNo ? Answer::No : Answer::Cancel);
    }
}

} // namespace

Answer QtPresenter::ShowMessage(std::string_view title, std::string_view text, Buttons buttons, platform::Icon icon) {
    const IconKind kind = KindOf(icon);
    QMessageBox box(kind.shown, ToQt(title), DisplayText(text), ToQt(buttons), Owner());
    box.setTextFormat(Qt::PlainText);
    // The icon is the one text-less label of the box.
    for (QLabel* label : box.findChildren<QLabel*>()) {
        if (label->text().isEmpty())
            label->setAccessibleName(ToQt(kind.name));
    }
    MakeAccessible(&box, box.text());
    return FromQt(box.exec(), buttons);
}

bool QtPresenter::ShowNotice(std::string_view title, std::string_view text, bool offerNeverAgain) {
    CNoticeDlg notice(ToQt(title), DisplayText(text), offerNeverAgain, Owner());
    notice.exec();
    return notice.NeverDisplay();
}

bool QtPresenter::PickFolder(std::string_view title, std::string* folder) {
    FocusReturn focus; // the picker may be the system's own window, closed without a hide seen here
    QString chosen = QFileDialog::getExistingDirectory(Owner(), ToQt(title), QString(), QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    // The folder is stored: a name Windows-1252 cannot hold is refused rather than stored garbled.
    std::string stored, message;
    if (!StoredTextFromQt(chosen, &stored, &message)) {
        ShowMessage(resources::kApplicationTitle, message, Buttons::Ok, platform::Icon::Warning);
        return false;
    }
    *folder = std::move(stored);
    return true;
}

bool IsOpenableAddress(std::string_view address) {
    auto startsWith = [address](std::string_view prefix) {
        return address.size() >= prefix.size() && platform::EqualsNoCase(address.substr(0, prefix.size()), prefix);
    };
    return startsWith("http://") || startsWith("ftp://");
}

bool QtPresenter::OpenAddress(std::string_view address) {
    if (!IsOpenableAddress(address))
        return false;
    // StrictMode makes QUrl reject a malformed address, where the default mode would try to repair
    // it.
    return QDesktopServices::openUrl(QUrl(ToQt(address), QUrl::StrictMode));
}

} // namespace admin
