#pragma once
// The General page (dialog 100): the product picture, starting, stopping and restarting the
// gateway, the root settings and the server name. Settings and the button logic live in
// settings/GeneralSettings.h; this class wires them to the controls of CGeneral.ui.

#include "admin/CAdminPage.h"
#include "settings/GeneralSettings.h"

#include <memory>

namespace Ui {
class GeneralPageForm;
}

namespace admin {

class CGeneral : public CAdminPage {
    Q_OBJECT

public:
    explicit CGeneral(GeneralSettings& settings, QWidget* parent = nullptr);
    ~CGeneral() override;

    bool OnSetActive() override;
    bool OnApply() override;
    QPushButton* DefaultButton() override;

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    void OnStartStop();
    void OnRestart();
    void SetCaption(std::string_view caption);
    /// ChangeGatewayState on a thread of its own behind a busy box: the waits of a start or stop
    /// (a stop waits 4.5 s more once the gateway has gone) leave the sheet drawing meanwhile.
    service::GatewayState ChangeBehindBox(service::GatewayRequest request);

    GeneralSettings& m_settings;
    std::unique_ptr<Ui::GeneralPageForm> m_ui;
};

} // namespace admin
