#pragma once
// The data exchange between a page's controls and its settings object: from the settings into
// the controls when a page is shown, and back with validation when it is left or applied. A value
// that fails validation shows the platform's message (through the presenter), puts the focus on
// its control with the text selected, and ends the exchange.

#include <QtCore/QString>
#include <cstdint>
#include <string>
#include <string_view>

class QAbstractButton;
class QLineEdit;
class QWidget;

namespace admin {

// The sheet's one crossing between stored text (Windows-1252, see platform/TextEncoding.h) and the
// toolkit's Unicode: every text field goes through `DataExchange::Text`, every message through the
// presenter, and both use these two.

/// Stored text as the toolkit shows it.
QString QtFromStoredText(std::string_view stored);

/// What a control holds as stored text. False when a character has no place in Windows-1252, with
/// that character's position and length in `shown` and a message for the user (itself stored
/// text, so it names the character by its number).
bool StoredTextFromQt(const QString& shown, std::string* stored, std::string* message = nullptr,
                      qsizetype* position = nullptr, qsizetype* length = nullptr);

class DataExchange {
public:
    explicit DataExchange(bool saveAndValidate) : m_save(saveAndValidate) {}

    bool SaveAndValidate() const { return m_save; }
    bool Failed() const { return m_failed; }

    /// A check box: checked is 1, unchecked 0.
    void Check(QAbstractButton* box, std::uint32_t& value);
    /// A text field. Its value is stored text; a character that cannot be stored is refused with a
    /// message naming it, and selected.
    void Text(QLineEdit* edit, std::string& value);
    /// A signed number field within [min, max].
    void Int(QLineEdit* edit, std::int32_t& value, std::int32_t min, std::int32_t max);
    /// An unsigned number field within [min, max].
    void UInt(QLineEdit* edit, std::uint32_t& value, std::uint32_t min, std::uint32_t max);
    /// A byte field (an octet of an address): an integer from 0 to 255.
    void Byte(QLineEdit* edit, std::uint8_t& value);

private:
    void Fail(QWidget* control, const std::string& message);

    bool m_save;
    bool m_failed = false;
};

} // namespace admin
