#include "admin/pages/CGeneral.h"

#include "admin/Accessibility.h"
#include "admin/Artwork.h"
#include "admin/DataExchange.h"
#include "admin/pages/CBusyBox.h"
#include "resources/Strings.h"
#include "settings/AboutInfo.h"
#include "ui_CGeneral.h"

namespace admin {
namespace {

// "Start" and "Stop" share the mnemonic of the one button that shows them.
constexpr QChar kStartStopKey = QLatin1Char('S');

} // namespace

CGeneral::CGeneral(GeneralSettings& settings, QWidget* parent)
    : CAdminPage(100, QStringLiteral("General Properties"), parent), m_settings(settings),
      m_ui(std::make_unique<Ui::GeneralPageForm>()) {
    m_ui->setupUi(this);
    m_ui->generalPicture->setPixmap(Bitmap129());
    connect(m_ui->generalStartStop, &QPushButton::clicked, this, &CGeneral::OnStartStop);
    connect(m_ui->generalRestart, &QPushButton::clicked, this, &CGeneral::OnRestart);
    connect(m_ui->generalTimestampCheck, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(m_ui->generalConnectionLogging, &QCheckBox::clicked, this, [this] { SetModified(); });
    connect(m_ui->generalGoToNorvo, &QPushButton::clicked, this, [] { OpenNorvoWebSite(); });
}

CGeneral::~CGeneral() = default;

void CGeneral::DoDataExchange(DataExchange& dx) {
    dx.Check(m_ui->generalTimestampCheck, m_settings.timestampCheck);
    dx.Text(m_ui->generalServerName, m_settings.serverName);
    // "VerboseLog" has no visible control (1005 is never shown): it is written back as loaded.
}

bool CGeneral::OnSetActive() {
    SetCaption(StartStopCaption(service::QueryGatewayState()));
    return CAdminPage::OnSetActive();
}

bool CGeneral::OnApply() {
    // The sheet has saved the settings by now; a failed save never gets here.
    AskForRestartAfterApply();
    return CAdminPage::OnApply();
}

QPushButton* CGeneral::DefaultButton() {
    return m_ui->generalStartStop;
}

void CGeneral::OnStartStop() {
    SetCaption(PressStartStop(CaptionText(m_ui->generalStartStop->text()).toStdString(),
                              [this](service::GatewayRequest request) { return ChangeBehindBox(request); }));
}

void CGeneral::OnRestart() {
    SetCaption(PressRestart([this](service::GatewayRequest request) { return ChangeBehindBox(request); },
                            [this](std::string_view caption) { SetCaption(caption); }));
}

void CGeneral::SetCaption(std::string_view caption) {
    m_ui->generalStartStop->setText(WithMnemonic(caption, kStartStopKey));
}

service::GatewayState CGeneral::ChangeBehindBox(service::GatewayRequest request) {
    service::GatewayState state = service::GatewayUndetermined;
    {
        CBusyBox box(this, request == service::RequestStart ? resources::kStartingServer
                                                            : resources::kStoppingServer);
        // The controller shows nothing and touches no window, so it may run off the sheet's thread.
        box.Start([&state, request] { state = service::ChangeGatewayState(request); });
        box.RunModal();
    } // the work's thread is joined here
    return state;
}

} // namespace admin
