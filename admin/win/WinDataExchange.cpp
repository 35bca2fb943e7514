#include "admin/win/WinDataExchange.h"

#include "admin/win/WinSheetPage.h"
#include "platform/Presenter.h"
#include "resources/Strings.h"
#include "settings/FieldValidation.h"

namespace admin::win {

template <typename T>
void WinDataExchange::Number(int id, T& value, T min, T max, bool (*parse)(std::string_view, T*),
                             std::string (*notNumber)()) {
    if (m_failed)
        return;
    T parsed = 0;
    if (!parse(Text(m_page, id), &parsed))
        return Fail(id, notNumber());
    value = parsed;
    if (parsed < min || parsed > max)
        Fail(id, RangeMessage(min, max));
}

void WinDataExchange::Int(int id, std::int32_t& value, std::int32_t min, std::int32_t max) {
    Number(id, value, min, max, ParseSignedField, NotIntegerMessage);
}

void WinDataExchange::UInt(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    Number(id, value, min, max, ParseUnsignedField, NotPositiveMessage);
}

void WinDataExchange::Fail(int id, const std::string& message) {
    m_failed = true;
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, message, platform::Buttons::Ok,
                                             platform::Icon::Warning);
    HWND field = GetDlgItem(m_page, id);
    SetFocus(field);
    SendMessageA(field, EM_SETSEL, 0, -1);
}

} // namespace admin::win
