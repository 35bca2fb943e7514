#include "admin/pages/CStatistics.h"

#include "admin/Accessibility.h"
#include "admin/DataExchange.h"
#include "resources/AccessibleNames.h"
#include "ui_CStatistics.h"

namespace admin {

CStatistics::CStatistics(StatisticsSettings& settings, QWidget* parent)
    : CAdminPage(400, QStringLiteral("Statistics"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::StatisticsPageForm>()) {
    m_ui->setupUi(this);
    SetAccessibleNames({{m_ui->statisticsView, resources::kNameStatisticsText}});
    m_timer.setObjectName(QStringLiteral("statisticsTimer"));
    m_timer.setProperty("timerId", kStatisticsTimerId);
    connect(&m_timer, &QTimer::timeout, this, &CStatistics::RefreshNow);
    connect(m_ui->statisticsRefresh, &QPushButton::clicked, this, &CStatistics::RefreshNow);
    connect(m_ui->statisticsAutoRefresh, &QCheckBox::clicked, this, [this] {
        FollowAutoRefresh();
        SetModified();
    });
    // Only the user's typing counts as a change, not the page filling the field itself.
    connect(m_ui->statisticsSeconds, &QLineEdit::textEdited, this, [this] {
        FollowAutoRefresh();
        SetModified();
    });
}

CStatistics::~CStatistics() = default;

void CStatistics::DoDataExchange(DataExchange& dx) {
    dx.Check(m_ui->statisticsAutoRefresh, m_settings.autoRefresh);
    dx.Int(m_ui->statisticsSeconds, m_settings.refreshInterval, kMinRefreshInterval, kMaxRefreshInterval);
}

void CStatistics::FollowAutoRefresh() {
    bool autoRefresh = m_ui->statisticsAutoRefresh->isChecked();
    // A refused value shows its message. A number out of range is taken all the same (the timer
    // holds it to the range); text that is no number leaves the interval as it was.
    UpdateData(true);
    AutoRefreshPlan plan = m_settings.FollowAutoRefresh(autoRefresh);
    m_ui->statisticsSeconds->setEnabled(plan.secondsEnabled);
    if (plan.timerRuns)
        m_timer.start(static_cast<int>(plan.periodMs));
    else
        m_timer.stop();
}

bool CStatistics::OnSetActive() {
    FollowAutoRefresh();
    m_ui->statisticsTextMode->hide();
    m_ui->statisticsGraphicsMode->hide();
    m_settings.displayMode = kTextDisplay;
    m_ui->statisticsTextMode->setChecked(true);
    m_view = std::make_unique<CStatsView>(m_ui->statisticsView);
    m_view->UpdateView();
    return CAdminPage::OnSetActive();
}

bool CStatistics::OnKillActive() {
    m_timer.stop();
    m_view.reset();
    return CAdminPage::OnKillActive();
}

QPushButton* CStatistics::DefaultButton() {
    return m_ui->statisticsRefresh;
}

void CStatistics::RefreshNow() {
    if (m_view)
        m_view->UpdateView();
}

} // namespace admin
