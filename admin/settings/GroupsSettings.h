#pragma once
// The Allowed Connections page's settings: the process-wide group table with each group's
// address ranges ("TyrGroups" under "\Resources" and one value per group under
// "\Resources\Security"). The page's controls are not built yet.

#include "service/FirstTimeSetup.h"
#include "store/Groups.h"

namespace admin {

class GroupsSettings final : public service::SettingsPage {
public:
    /// Loads the group table.
    GroupsSettings();

    /// Writes every group's addresses and then "TyrGroups". On a first run the table is still
    /// empty, so "TyrGroups" is a single zero byte.
    bool SaveSettings() override;

    store::GroupList groups;
};

} // namespace admin
