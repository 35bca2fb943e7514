#pragma once
// The Allowed Connections page (dialog 500): the address ranges of the first group of the group
// table, as sorted "From: ... To: ..." lines, with eight octet fields to type a range into, ">"
// and "<" to move a range between the fields and the list, and "Generate" for the local
// subnets. The group table and the line rules live in settings/GroupsSettings.h; this
// class wires them to the controls of CGroups.ui.

#include "admin/CAdminPage.h"
#include "settings/GroupsSettings.h"

#include <array>
#include <cstdint>
#include <memory>

class QLineEdit;

namespace Ui {
class GroupsPageForm;
}

namespace admin {

class CGroups : public CAdminPage {
    Q_OBJECT

public:
    explicit CGroups(GroupsSettings& settings, QWidget* parent = nullptr);
    ~CGroups() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    void PrepareSave() override;
    void SettingsReloaded() override;

    /// Takes the list into the group being edited and shows that group again.
    void CommitCurrentGroup();

protected:
    void DoDataExchange(DataExchange& dx) override;

private:
    /// Makes the first group (created as "Default Group" when there is none) the one edited.
    void ShowFirstGroup();
    void ShowCurrentGroup();
    void OnOctetChanged(int field);
    void UpdateAddButton();
    /// Adds a line unless the list is full; false (after a message) when it is.
    bool AddLine(const std::string& line);
    void AddRange();
    void TakeBackRange();
    void GenerateSubnets();

    GroupsSettings& m_settings;
    std::unique_ptr<Ui::GroupsPageForm> m_ui;
    std::array<QLineEdit*, 8> m_fields{};
    std::array<std::uint8_t, 8> m_octets{};
    int m_current = -1;
    bool m_filling = false;
};

} // namespace admin
