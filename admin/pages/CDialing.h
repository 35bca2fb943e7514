#pragma once
// The Internet Connection page (dialog 300): whether and how the gateway dials out, and a test
// dial. Settings and the enabling rules live in settings/DialingSettings.h, the dial-up
// library's calls in settings/DialUp.h; this class wires them to the controls of CDialing.ui.

#include "admin/CAdminPage.h"
#include "settings/DialingSettings.h"

#include <memory>

namespace Ui {
class DialingPageForm;
}

namespace admin {

struct DialingEnables;

class CDialing : public CAdminPage {
    Q_OBJECT

public:
    explicit CDialing(DialingSettings& settings, QWidget* parent = nullptr);
    ~CDialing() override;

    bool OnSetActive() override;

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    void FillConnectionList();
    void SelectConnection();
    void Enable(const DialingEnables& enables);
    void OnConnectClicked();
    void OnHangUpClicked();
    void OnUseDefaultClicked();
    void OnConnectionChosen(int index);
    void OnTest();

    DialingSettings& m_settings;
    std::unique_ptr<Ui::DialingPageForm> m_ui;
    /// What the list holds: whether its text is taken as the connection name.
    ConnectionList m_list;
    /// The list's text before the user's last choice.
    QString m_listText;
};

} // namespace admin
