#pragma once
// The Resources page's settings: the protocol services, stored as "Default Group" and
// "Resources" under "\Resources". The page's controls are not built yet.

#include "service/FirstTimeSetup.h"
#include "store/ResourceList.h"

namespace admin {

class ResourcesSettings final : public service::SettingsPage {
public:
    /// Loads "Resources" (the four default services when "\Resources" is missing).
    ResourcesSettings();

    /// Writes the records to "Default Group", then to "Resources"; the result is the second
    /// write's. Works on the records as they are, so it needs no list on screen.
    bool SaveSettings() override;

    store::ResourceList list;
};

inline constexpr std::string_view kResourcesValue = "Resources";
inline constexpr std::string_view kDefaultGroupValue = "Default Group";

} // namespace admin
