/*
 * Collects the names of values a load could not read and turns the report into message boxes, at
 * most one of each kind however many values failed.
 */
#include "settings/LoadReport.h"

#include "platform/Presenter.h"
#include "platform/Text.h"
#include "resources/Strings.h"

namespace admin {

bool LoadReport::Unreadable(std::string_view name) const {
    for (const auto& n : unreadable) {
        if (platform::EqualsNoCase(n, name))
            return true;
    }
    return false;
}

void ShowLoadMessages(const LoadReport& report) {
    if (!report.unreadable.empty())
        platform::ShowMessageNumber(resources::kIdReadFailed);
    if (report.closeFailed)
        platform::ShowMessageNumber(resources::kIdCloseFailed);
}

// The kUnreadable marker itself is returned after being noted, so the caller must replace it
// before storing the result in a field.
std::uint32_t ReadReportedDword(store::HKEY key, std::string_view name, LoadReport* report) {
    std::uint32_t value = store::ReadConfigDword(key, name);
    if (value == store::kUnreadable)
        report->unreadable.emplace_back(name);
    return value;
}

bool ReadReportedString(store::HKEY key, std::string_view name, std::string* text, LoadReport* report) {
    if (store::ReadConfigString(key, name, text))
        return true;
    report->unreadable.emplace_back(name);
    return false;
}

} // namespace admin
