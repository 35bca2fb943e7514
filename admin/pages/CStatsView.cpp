#include "admin/pages/CStatsView.h"

#include "admin/settings/StatisticsSettings.h"

#include <QtWidgets/QPlainTextEdit>

namespace admin {

void CStatsView::UpdateView() {
    m_text.clear();
    m_text = FetchStatisticsText();
    // The gateway ends its lines with "\r\n"; the text area wants one break per line.
    QString shown = QString::fromUtf8(m_text.data(), static_cast<qsizetype>(m_text.size()));
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_area->setPlainText(shown);
}

} // namespace admin
