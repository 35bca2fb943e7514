// Building and running the Win32 sheet: PropertySheetA over the page table, caption string 102
// and icon 128 from this library's resources.

#include "admin/RunSheet.h"
#include "admin/win/ResourceIds.h"
#include "admin/win/WinSheetPage.h"
#include "resources/Strings.h"
#include "service/FirstTimeSetup.h"
#include "settings/LocalHostName.h"
#include "settings/SheetSave.h"

#include "admin/win/ThisLibrary.h"

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <optional>
#include <string>

namespace admin {
int RunAdminSheet() {
    // A store that cannot be read is no first run: its pages would only report every value unreadable.
    std::string why;
    const service::Installation installation = service::FindInstallation(&why);
    if (installation == service::Installation::Unreadable) {
        SayStoreUnreadable(why);
        return -1;
    }
    std::optional<SheetSettings> settings;
    settings.emplace(); // every page's settings, loaded in the sheet's order
    LocalHostName() = QueryLocalHostName();
    settings->general.serverName = QueryComputerName();
    if (installation == service::Installation::NotInstalled) {
        service::RunFirstTimeSetup(settings->SetupPages());
        settings->RememberStored();
    }

    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
    InitCommonControlsEx(&controls);

    win::SheetState state;
    state.settings = &*settings;
    const auto& table = win::PageTable();
    std::array<win::PageLink, 7> links{};
    std::array<PROPSHEETPAGEA, 7> pages{};
    for (std::size_t i = 0; i < table.size(); ++i) {
        links[i] = {&state, static_cast<int>(i)};
        pages[i].dwSize = sizeof pages[i];
        pages[i].dwFlags = PSP_DEFAULT;
        pages[i].hInstance = win::ThisLibrary();
        pages[i].pszTemplate = MAKEINTRESOURCEA(table[i].dialogId);
        pages[i].pfnDlgProc = win::PageProc;
        pages[i].lParam = reinterpret_cast<LPARAM>(&links[i]);
    }
    const std::string caption(resources::LoadMessage(resources::kIdSheetCaption));
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof header;
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USEICONID;
    header.hInstance = win::ThisLibrary();
    header.pszIcon = MAKEINTRESOURCEA(IDI_ZELTA);
    header.pszCaption = caption.c_str();
    header.nPages = static_cast<UINT>(table.size());
    header.ppsp = pages.data();
    const INT_PTR result = PropertySheetA(&header);
    LocalHostName().clear();
    return static_cast<int>(result);
}

void SetScreenshotDirectory(const std::string&) {
    // The pictures of the Win32 pages are not drawn yet.
}

} // namespace admin
