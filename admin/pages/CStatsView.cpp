#include "admin/pages/CStatsView.h"

#include "admin/DataExchange.h"
#include "settings/StatisticsSettings.h"

#include <QtWidgets/QPlainTextEdit>

namespace admin {

void CStatsView::UpdateView() {
    m_text.clear();
    m_text = FetchStatisticsText();
    // The gateway ends its lines with "\r\n"; the text area wants one break per line.
    QString shown = QtFromStoredText(m_text); // the gateway's text is 8-bit, as stored text is
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_area->setPlainText(shown);
}

} // namespace admin
