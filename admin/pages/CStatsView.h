#pragma once
// The text display of the Statistics page: while the page is shown it takes over the page's
// read-only text area (edit 4003) and fills it with the gateway's statistics.

#include <string>

class QPlainTextEdit;

namespace admin {

class CStatsView {
public:
    /// Takes over `area`; the area stays the page's, and is released when this view goes.
    explicit CStatsView(QPlainTextEdit* area) : m_area(area) {}
    CStatsView(const CStatsView&) = delete;
    CStatsView& operator=(const CStatsView&) = delete;

    /// Fetches the statistics (or message 106) and shows them unchanged.
    void UpdateView();
    /// The text last shown.
    const std::string& Text() const { return m_text; }

private:
    QPlainTextEdit* m_area;
    std::string m_text;
};

} // namespace admin
