#pragma once
// The settings of the sheet's seven pages, in the sheet's order. Constructing this object loads
// them all in that order (so the load messages come in that order too); the sheet holds it for
// its lifetime, each page's window works on its own member, and first-run setup saves them all.

#include "service/FirstTimeSetup.h"
#include "settings/CacheSettings.h"
#include "settings/DialingSettings.h"
#include "settings/GeneralSettings.h"
#include "settings/GroupsSettings.h"
#include "settings/LoggingSettings.h"
#include "settings/ResourcesSettings.h"
#include "settings/StatisticsSettings.h"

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
