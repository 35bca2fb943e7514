#include "admin/settings/ResourcesSettings.h"

namespace admin {

ResourcesSettings::ResourcesSettings() {
    list.LoadResources(kResourcesValue);
}

bool ResourcesSettings::SaveSettings() {
    list.SaveResources(kDefaultGroupValue);
    return list.SaveResources(kResourcesValue);
}

} // namespace admin
