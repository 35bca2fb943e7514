#pragma once
// The settings of the sheet's seven pages, in the sheet's order. Constructing this object loads
// them all in that order (so the load messages come in that order too); the sheet holds it for
// its lifetime, each page's window works on its own member, and first-run setup saves them all.

#include "admin/settings/CacheSettings.h"
#include "admin/settings/DialingSettings.h"
#include "admin/settings/GeneralSettings.h"
#include "admin/settings/GroupsSettings.h"
#include "admin/settings/LoggingSettings.h"
#include "admin/settings/ResourcesSettings.h"
#include "admin/settings/StatisticsSettings.h"
#include "service/FirstTimeSetup.h"

#include <array>

namespace admin {

struct SheetSettings {
    GeneralSettings general;
    StatisticsSettings statistics;
    DialingSettings internetConnection;
    GroupsSettings allowedConnections;
    LoggingSettings logging;
    CacheSettings webCache;
    ResourcesSettings resources;

    service::SetupPages SetupPages() {
        return {general, statistics, internetConnection, allowedConnections, logging, webCache, resources};
    }

    /// The seven in the sheet's order.
    std::array<PageSettings*, 7> Pages() {
        return {&general, &statistics, &internetConnection, &allowedConnections, &logging, &webCache, &resources};
    }
    /// After first-run setup wrote the defaults: they are what the pages loaded.
    void RememberStored() {
        for (PageSettings* page : Pages())
            page->RememberStored();
    }
};

} // namespace admin
