#pragma once
// The Logging page (dialog 141): whether and where the gateway logs connections, when it starts a
// new log file, and where its messages go. Settings and the enabling rules live in
// settings/LoggingSettings.h; this class wires them to the controls of CLogging.ui.

#include "admin/CAdminPage.h"
#include "settings/LoggingSettings.h"

#include <memory>

class QRadioButton;

namespace Ui {
class LoggingPageForm;
}

namespace admin {

class CLogging : public CAdminPage {
    Q_OBJECT

public:
    explicit CLogging(LoggingSettings& settings, QWidget* parent = nullptr);
    ~CLogging() override;

    bool OnSetActive() override;
    void PrepareSave() override;
    void SettingsReloaded() override;

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    void EnableFileControls();
    void EnablePeriodControls();
    void CheckRecycleButton();
    void OnBrowse();

    LoggingSettings& m_settings;
    std::unique_ptr<Ui::LoggingPageForm> m_ui;
    /// Daily, Weekly, Monthly, After Size, in "Recycle" order.
    QRadioButton* m_periods[kRecycleChoices];
};

} // namespace admin
