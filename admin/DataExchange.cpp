/*
 * Moves values between line edits or check boxes and settings fields, in the one direction fixed
 * when the exchange is constructed. Loading formats each value into its control; saving parses,
 * checks and writes it back. The first failure sets a flag that turns the remaining calls into
 * no-ops, so a page can list its fields without testing each one. Fields saved before the failure
 * keep their new values.
 */
#include "admin/DataExchange.h"

#include "platform/Presenter.h"
#include "platform/TextEncoding.h"
#include "resources/Strings.h"
#include "settings/FieldValidation.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

namespace admin {

QString QtFromStoredText(std::string_view stored) {
    std::string utf8 = platform::Utf8FromWindows1252(stored);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

bool StoredTextFromQt(const QString& shown, std::string* stored, std::string* message, qsizetype* position,
                      qsizetype* length) {
    QByteArray utf8 = shown.toUtf8();
    platform::UnstorableText fault;
    if (platform::Windows1252FromUtf8(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), stored,
                                      &fault))
        return true;
    if (message) {
        std::string reason = platform::UnstorableReason(fault, "UTF-8", false);
        // Capitalises the first letter by ASCII arithmetic ('c' becomes 'C'), which relies on the
        // reason starting with a lowercase a to z.
        reason[0] = static_cast<char>(reason[0] - 'a' + 'A');
        *message = reason + ".";
    }
    // The fault is counted in UTF-8 bytes, but a selection needs QString units, so the bytes
    // before it are decoded and measured. After "aé" the byte offset is 3 and the position is 2.
    if (position)
        *position = QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(fault.offset)).size();
    if (length)
        *length = QString::fromUtf8(utf8.constData() + fault.offset, static_cast<qsizetype>(fault.length)).size();
    return false;
}

void DataExchange::Check(QAbstractButton* box, std::uint32_t& value) {
    if (m_failed)
        return;
    if (m_save)
        value = box->isChecked() ? 1 : 0;
    else
        box->setChecked(value != 0);
}

void DataExchange::Text(QLineEdit* edit, std::string& value) {
    if (m_failed)
        return;
    if (!m_save) {
        edit->setText(QtFromStoredText(value));
        return;
    }
    std::string stored, message;
    qsizetype position = 0, length = 0;
    if (!StoredTextFromQt(edit->text(), &stored, &message, &position, &length)) {
        Fail(edit, message);
        // Must come after Fail, which selects the whole text.
        edit->setSelection(static_cast<int>(position),
                           static_cast<int>(length)); // the character refused, not the whole text
        return;
    }
    value = std::move(stored);
}

void DataExchange::Int(QLineEdit* edit, std::int32_t& value, std::int32_t min, std::int32_t max) {
    if (m_failed)
        return;
    if (!m_save) {
        edit->setText(QString::number(value));
        return;
    }
    std::int32_t parsed = 0;
    if (!ParseSignedField(edit->text().toStdString(), &parsed))
        return Fail(edit, NotIntegerMessage());
    // Written before the range check, so a number outside the range stays in value although the
    // exchange fails. Text that does not parse leaves value alone.
    value = parsed;
    if (parsed < min || parsed > max)
        Fail(edit, RangeMessage(min, max));
}

void DataExchange::UInt(QLineEdit* edit, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    if (m_failed)
        return;
    if (!m_save) {
        edit->setText(QString::number(value));
        return;
    }
    std::uint32_t parsed = 0;
    if (!ParseUnsignedField(edit->text().toStdString(), &parsed))
        return Fail(edit, NotPositiveMessage());
    value = parsed;
    if (parsed < min || parsed > max)
        Fail(edit, RangeMessage(min, max));
}

void DataExchange::Byte(QLineEdit* edit, std::uint8_t& value) {
    if (m_failed)
        return;
    if (!m_save) {
        edit->setText(QString::number(value));
        return;
    }
    std::int32_t parsed = 0;
    // The range is checked on the wider integer, since 256 cast to a byte would become 0.
    if (!ParseSignedField(edit->text().toStdString(), &parsed) || parsed < 0 || parsed > 255)
        return Fail(edit, ByteRangeMessage());
    value = static_cast<std::uint8_t>(parsed);
}

void DataExchange::Fail(QWidget* control, const std::string& message) {
    // Set before the message is shown, and never cleared, so one exchange reports at most one
    // error.
    m_failed = true;
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, message, platform::Buttons::Ok,
                                             platform::Icon::Warning);
    // Focus is set once the message call has returned, so the user can retype the value at once.
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

} // namespace admin
