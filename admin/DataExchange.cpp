#include "admin/DataExchange.h"

#include "admin/settings/FieldValidation.h"
#include "platform/Presenter.h"
#include "resources/Strings.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

namespace admin {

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
    if (m_save)
        value = edit->text().toStdString();
    else
        edit->setText(QString::fromStdString(value));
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
    if (!ParseSignedField(edit->text().toStdString(), &parsed) || parsed < 0 || parsed > 255)
        return Fail(edit, ByteRangeMessage());
    value = static_cast<std::uint8_t>(parsed);
}

void DataExchange::Fail(QWidget* control, const std::string& message) {
    m_failed = true;
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, message, platform::Buttons::Ok,
                                             platform::Icon::Warning);
    control->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->selectAll();
}

} // namespace admin
