#pragma once
// The Resources page (dialog 700): the protocol services the gateway offers, in the list
// CResourceList, and a small editor for one service that ">" moves into the list and "<" takes
// back. The records live in settings/ResourcesSettings.h with the editor's rules; this
// class wires them to the controls of CResources.ui.

#include "admin/CAdminPage.h"
#include "settings/ResourcesSettings.h"

#include <memory>

class QLabel;

namespace Ui {
class ResourcesPageForm;
}

namespace admin {

class CResourceList;

class CResources : public CAdminPage {
    Q_OBJECT

public:
    explicit CResources(ResourcesSettings& settings, QWidget* parent = nullptr);
    ~CResources() override;

    bool OnSetActive() override;
    void PrepareSave() override;
    void SettingsReloaded() override;

    /// Whether the URL filter plug-in loaded at the last activation of a Resources page.
    static bool PluginPresent();

    CResourceList* List() const;

protected:
    void DoDataExchange(DataExchange& dx) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /// The selected kind; a kind the selector cannot show once "<" took it back; else -1.
    std::int32_t SelectedKind() const;
    /// Empties the protocol selector and adds the names of kinds 0 to 16 in code order.
    void FillSelector();
    void ShowProtocolDefaults();
    void UpdateAddButton();
    /// "<" is enabled exactly when a row is selected.
    void UpdateTakeBackButton();
    void ShowPortIcon(QLabel* icon, const QString& portText);
    void AddFromEditor();
    void TakeBackSelected();
    void ConfigureUrlFilter();

    ResourcesSettings& m_settings;
    std::unique_ptr<Ui::ResourcesPageForm> m_ui;
    // The two values the data exchange transfers.
    std::string m_fromPortText;
    std::int32_t m_timeoutSeconds = 0;
    /// A kind the selector does not offer (17, or one unknown), held while the editor shows a
    /// row of it that "<" took back, so that ">" stores it as it was.
    std::int32_t m_heldKind = -1;
};

} // namespace admin
