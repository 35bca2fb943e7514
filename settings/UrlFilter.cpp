/*
 * Finds the optional plug-in beside this binary and calls its export with a registry key path.
 * Both entry points load it afresh into a local SystemLibrary, so it stays loaded only within the
 * call.
 */
#include "settings/UrlFilter.h"

#include "platform/Presenter.h"
#include "platform/SystemLibrary.h"
#include "resources/Strings.h"

#include <cstdio>

namespace admin {
namespace {

/// An address inside this library: the plug-in is looked for beside the binary that holds it.
const void* ThisModule() {
    // Any function defined in this module would do; one from another library would move the search
    // to that library's folder.
    return reinterpret_cast<const void*>(&UrlFilterPresent);
}

void ShowFailure(std::string_view text) {
    platform::CurrentPresenter().ShowMessage(resources::kApplicationTitle, text, platform::Buttons::Ok,
                                             platform::Icon::None);
}

} // namespace

std::string UrlFilterKeyPath() {
    // The path has 35 characters, well within the buffer; snprintf would cut a longer one.
    char path[256];
    std::snprintf(path, sizeof path, "%s\\%s\\%s", "Software\\Norvo\\Gateway", "3.0", "UrlSieve");
    return path;
}

bool UrlFilterPresent() {
    platform::SystemLibrary library;
    return library.Load(kUrlFilterLibrary, ThisModule());
}

void ConfigureUrlFilter() {
    platform::SystemLibrary library;
    if (!library.Load(kUrlFilterLibrary, ThisModule())) {
        ShowFailure(resources::kUrlSieveFailedToLoad);
        return;
    }
    auto filterConfig = library.Find<FilterConfigFunction>(kUrlFilterExport);
    if (filterConfig == nullptr) {
        ShowFailure(resources::kUrlSieveFailedToInitialize);
        return;
    }
    std::string keyPath = UrlFilterKeyPath();
    filterConfig(keyPath.c_str());
}

} // namespace admin
