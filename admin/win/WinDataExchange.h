#pragma once
// The number fields' exchange of the Win32 pages, by the same rules and messages as the Qt
// sheet's DataExchange (settings/FieldValidation.h): a text that does not parse or is out of range
// shows the platform's message, puts the focus into the field with its text selected, and fails
// the exchange (the sheet then stays on the page). A parsed number is taken even when out of range.

#include "admin/win/WinSheetPage.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace admin::win {

class WinDataExchange {
public:
    explicit WinDataExchange(HWND page) : m_page(page) {}
    bool Failed() const { return m_failed; }
    /// A signed number field within [min, max].
    void Int(int id, std::int32_t& value, std::int32_t min, std::int32_t max);
    /// An unsigned number field within [min, max].
    void UInt(int id, std::uint32_t& value, std::uint32_t min, std::uint32_t max);

private:
    template <typename T>
    void Number(int id, T& value, T min, T max, bool (*parse)(std::string_view, T*), std::string (*notNumber)());
    void Fail(int id, const std::string& message);
    HWND m_page;
    bool m_failed = false;
};

} // namespace admin::win
