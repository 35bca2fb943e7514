/*
 * Moves values between a page's controls and its settings, in both directions through the page's
 * own DoDataExchange. Activation fills the controls, and leaving the page reads them back. A
 * refused value makes UpdateData return false, which OnKillActive passes on to its caller.
 */
#include "admin/CAdminPage.h"

#include "admin/DataExchange.h"

namespace admin {

CAdminPage::CAdminPage(int dialogId, const QString& title, QWidget* parent)
    : QWidget(parent), m_dialogId(dialogId), m_title(title) {}

bool CAdminPage::OnSetActive() {
    // On the first activation OnInitDialog has just filled the controls, so a second fill is
    // skipped.
    if (m_firstSetActive)
        m_firstSetActive = false;
    else
        UpdateData(false);
    return true;
}

bool CAdminPage::OnKillActive() {
    return UpdateData(true);
}

bool CAdminPage::OnApply() {
    OnOK();
    return true;
}

void CAdminPage::SettingsReloaded() {
    // A page not yet activated is left alone: its first activation fills the controls from the
    // settings anyway.
    if (m_initialised)
        UpdateData(false);
}

void CAdminPage::OnInitDialog() {
    UpdateData(false);
}

void CAdminPage::SetModified(bool modified) {
    if (m_modified == modified)
        return;
    m_modified = modified;
    emit modifiedChanged(modified);
}

bool CAdminPage::UpdateData(bool saveAndValidate) {
    DataExchange dx(saveAndValidate);
    DoDataExchange(dx);
    return !dx.Failed();
}

bool CAdminPage::Activate() {
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    return OnSetActive();
}

void SetEnabled(std::initializer_list<std::pair<QWidget*, std::optional<bool>>> controls) {
    for (const auto& [control, enabled] : controls) {
        if (enabled)
            control->setEnabled(*enabled);
    }
}

} // namespace admin
