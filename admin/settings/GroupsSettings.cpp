#include "admin/settings/GroupsSettings.h"

namespace admin {

GroupsSettings::GroupsSettings() {
    groups.LoadGroups();
}

bool GroupsSettings::SaveSettings() {
    return groups.SaveGroups();
}

} // namespace admin
