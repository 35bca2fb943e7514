#include "service/FirstTimeSetup.h"

#include "platform/Presenter.h"
#include "platform/RegFile.h"
#include "platform/Registry.h"
#include "platform/WriterScope.h"
#include "platform/ServiceManager.h"
#include "resources/Strings.h"
#include "service/PlatformTest.h"
#include "service/ServiceController.h"
#include "store/ConfigStore.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace service {
namespace {

using namespace platform;

bool CreateKeyTree() {
    constexpr std::string_view kSuffixes[] = {store::kRootSuffix,     store::kStatisticsSuffix, store::kResourcesSuffix,
                                              store::kSecuritySuffix, store::kLogsSuffix,       store::kCacheSuffix,
                                              store::kRasSuffix};
    for (std::string_view suffix : kSuffixes) {
        if (!store::CreateConfigKey(suffix))
            return false;
    }
    return true;
}

std::array<SettingsPage*, 7> InSaveOrder(const SetupPages& pages) {
    return {&pages.resources, &pages.logging,    &pages.webCache,          &pages.internetConnection,
            &pages.general,   &pages.statistics, &pages.allowedConnections};
}

/// Every page saves, also after an earlier one failed.
bool SaveEveryPage(const SetupPages& pages) {
    bool allSaved = true;
    for (SettingsPage* page : InSaveOrder(pages)) {
        if (!page->SaveSettings())
            allSaved = false;
    }
    return allSaved;
}

bool CreateGatewayService() {
    ServiceManager& scm = CurrentServiceManager();
    ServiceHandle manager(scm, scm.OpenSCManager(SC_MANAGER_ALL_ACCESS));
    if (!manager)
        return false;
    ServiceDefinition definition;
    definition.serviceName = std::string(kServiceName);
    definition.displayName = std::string(kServiceDisplayName);
    definition.desiredAccess = SERVICE_ALL_ACCESS;
    definition.serviceType = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;
    definition.startType = SERVICE_DEMAND_START;
    definition.errorControl = SERVICE_ERROR_NORMAL;
    definition.binaryPathName = std::string(kServiceProgram);
    ServiceHandle service(scm, scm.CreateService(manager.Get(), definition));
    return static_cast<bool>(service);
}

bool SetText(Registry& registry, HKEY key, std::string_view name, DWORD type, std::string_view text) {
    std::string data(text);
    return registry.SetValue(key, name, type, reinterpret_cast<const std::uint8_t*>(data.c_str()),
                             static_cast<DWORD>(data.size() + 1)) == ERROR_SUCCESS;
}

int RegisterEventSource() {
    Registry& registry = CurrentRegistry();
    KeyHolder key(registry);
    bool created = false;
    if (registry.CreateKey(HKEY_LOCAL_MACHINE, kEventSourceKey, "", KEY_ALL_ACCESS, key.Out(), &created) !=
        ERROR_SUCCESS)
        return resources::kIdCreateKeysFailed;
    if (!SetText(registry, key.Get(), kEventMessageFileValue, REG_EXPAND_SZ, kEventMessageFile))
        return resources::kIdEventMessageFileFailed;
    const std::uint8_t types[4] = {kTypesSupported, 0, 0, 0};
    if (registry.SetValue(key.Get(), kTypesSupportedValue, REG_DWORD, types, 4) != ERROR_SUCCESS)
        return resources::kIdTypesSupportedFailed;
    return 0;
}

/// The console add-on key is opened, never created: without it the console is not installed.
void RegisterConsoleAddOn() {
    Registry& registry = CurrentRegistry();
    KeyHolder key(registry);
    if (registry.OpenKey(HKEY_LOCAL_MACHINE, kConsoleAddOnKey, KEY_SET_VALUE, key.Out()) != ERROR_SUCCESS)
        return;
    SetText(registry, key.Get(), kConsoleAddOnValue, REG_SZ, kConsoleAddOnLibrary);
}

} // namespace

Installation FindInstallation(std::string* why) {
    Registry& registry = CurrentRegistry();
    HKEY root = 0;
    LONG status = registry.OpenKey(HKEY_LOCAL_MACHINE, store::ConfigKeyPath(store::kRootSuffix), KEY_READ, &root);
    if (status == ERROR_SUCCESS) {
        registry.CloseKey(root);
        return Installation::Installed;
    }
    // Only a store that answered "no such key" is one without a configuration; taking any other
    // failure for a first run would write the defaults over whatever it holds.
    if (status == ERROR_FILE_NOT_FOUND)
        return Installation::NotInstalled;
    std::string opening = RegistryOpenError();
    const std::string prefix = "settings store " + CurrentRegistryPath() + ": ";
    if (opening.starts_with(prefix))
        opening.erase(0, prefix.size());
    *why = opening.empty() ? RegistryStatusText(status) : opening;
    return Installation::Unreadable;
}

int InstallConfiguration(const SetupPages& pages) {
    // The root key marks the configuration installed, so it may exist only with everything else:
    // the tree and every page's defaults land in one transaction, or (killed, a full disk) none
    // of it does and the next opening installs again.
    int failure = 0;
    WriterScope writer("first-run setup");
    LONG landed = CurrentRegistry().Atomically([&]() -> LONG {
        if (!CreateKeyTree()) {
            failure = resources::kIdCreateKeysFailed;
            return ERROR_ACCESS_DENIED;
        }
        if (!SaveEveryPage(pages)) {
            failure = resources::kIdSaveDefaultsFailed;
            return ERROR_ACCESS_DENIED;
        }
        return ERROR_SUCCESS;
    });
    if (failure != 0)
        return failure;
    if (landed != ERROR_SUCCESS) // a store that takes no transaction, or one that could not commit it
        return CurrentRegistry().Writable() ? resources::kIdSaveDefaultsFailed : resources::kIdCreateKeysFailed;
    // The pages loaded before their keys existed and so made no folders; the gateway and the
    // cache browser expect the ones the defaults name.
    for (SettingsPage* page : InSaveOrder(pages))
        page->MakeFolders();
    // Other platforms have no services; the event source and the console add-on go with them.
    if (IsWindows95())
        return 0;
    if (!CreateGatewayService())
        return resources::kIdCreateServiceFailed;
    if (int failure = RegisterEventSource(); failure != 0)
        return failure;
    RegisterConsoleAddOn();
    return 0;
}

void RunFirstTimeSetup(const SetupPages& pages) {
    int failure = InstallConfiguration(pages);
    if (failure == 0)
        return;
    ShowMessageNumber(failure);
    // The store has made every change durable already; nothing else in the process is worth
    // unwinding for, and the hosting program's own clean-up must not run half-way set up.
    std::fflush(nullptr);
    std::_Exit(1);
}

} // namespace service
