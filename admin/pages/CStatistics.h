#pragma once
// The Statistics page (dialog 400): the running gateway's statistics text, fetched on Refresh or
// by a timer while the page is shown. Settings and the interval rules live in
// settings/StatisticsSettings.h; this class wires them to the controls of CStatistics.ui.

#include "admin/CAdminPage.h"
#include "admin/pages/CStatsView.h"
#include "settings/StatisticsSettings.h"

#include <QtCore/QTimer>
#include <memory>

namespace Ui {
class StatisticsPageForm;
}

namespace admin {

class CStatistics : public CAdminPage {
    Q_OBJECT

public:
    explicit CStatistics(StatisticsSettings& settings, QWidget* parent = nullptr);
    ~CStatistics() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    QPushButton* DefaultButton() override;

    /// Timer 1015: runs only while the page is shown with auto refresh on.
    const QTimer& RefreshTimer() const { return m_timer; }
    /// The text display; none while the page is not shown.
    const CStatsView* StatsView() const { return m_view.get(); }

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    /// Steps shared by activation and the two controls: take the fields, enable the seconds
    /// field with auto refresh, and start or stop the timer.
    void FollowAutoRefresh();
    void RefreshNow();

    StatisticsSettings& m_settings;
    std::unique_ptr<Ui::StatisticsPageForm> m_ui;
    std::unique_ptr<CStatsView> m_view;
    QTimer m_timer;
};

} // namespace admin
