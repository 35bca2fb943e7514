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
    /// False while the list shows only the "not installed" text: that text is never taken as the
    /// connection name.
    bool m_listHoldsEntries = false;
    /// Whether the phone book was listed: only then is the list's text taken as the connection
    /// name (an unreadable phone book would otherwise erase it).
    bool m_phoneBookListed = false;
    /// The list's text before the user's last choice.
    QString m_listText;
};

} // namespace admin
