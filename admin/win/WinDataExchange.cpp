#include "admin/win/WinDataExchange.h"

#include "admin/win/WinSheetPage.h"
#include "platform/Presenter.h"
#include "resources/Strings.h"
#include "settings/FieldValidation.h"

namespace admin::win {

void WinDataExchange::Int(int id, std::int32_t& value, std::int32_t min, std::int32_t max) {
    if (m_failed)
        return;
    std::int32_t parsed = 0;
    if (!ParseSignedField(Text(m_page, id), &parsed))
        return Fail(id, NotIntegerMessage());
    value = parsed;
    if (parsed < min || parsed > max)
        Fail(id, RangeMessage(min, max));
}

void WinDataExchange::UInt(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max) {
    if (m_failed)
        return;
    std::uint32_t parsed = 0;
    if (!ParseUnsignedField(Text(m_page, id), &parsed))
        return Fail(id, NotPositiveMessage());
    value = parsed;
    if (parsed < min || parsed > max)
        Fail(id, RangeMessage(min, max));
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
