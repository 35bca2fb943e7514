#include "admin/win/WinSheetPage.h"

#include "admin/win/ResourceIds.h"

#include "settings/SheetSave.h"

#include <commctrl.h>

#include <vector>

namespace admin::win {
namespace {

PageLink* LinkOf(HWND page) {
    return reinterpret_cast<PageLink*>(GetWindowLongPtrA(page, DWLP_USER));
}

/// Apply: every created page copies its controls back, then the one save writes the pages shown.
/// The first page is always created (the sheet opens on it) and is told first, so it saves.
bool SaveShownPages(SheetState& state) {
    std::vector<PageToSave> pages;
    for (std::size_t i = 0; i < state.pages.size(); ++i) {
        HWND page = state.pages[i];
        if (page == nullptr)
            continue;
        if (!PageTable()[i].functions->fromControls(page, *state.settings)) {
            PropSheet_SetCurSel(GetParent(page), page, 0);
            return false;
        }
        char title[128] = "";
        GetWindowTextA(page, title, sizeof title);
        pages.push_back({state.settings->Pages()[i], title});
    }
    return SavePagesTogether(pages).saved;
}

void ShowNothing(HWND, SheetSettings&) {}
bool TakeNothing(HWND, SheetSettings&) {
    return true;
}

} // namespace

const PageFunctions kUnwiredPage = {ShowNothing, TakeNothing, nullptr};

const std::array<PageSlot, 7>& PageTable() {
    static const std::array<PageSlot, 7> table = {{
        {IDD_GENERAL, &kGeneralPage},
        {IDD_STATISTICS, &kUnwiredPage},
        {IDD_INTERNET_CONNECTION, &kUnwiredPage},
        {IDD_ALLOWED_CONNECTIONS, &kUnwiredPage},
        {IDD_LOGGING, &kLoggingPage},
        {IDD_WEB_CACHE, &kCachePage},
        {IDD_RESOURCES, &kUnwiredPage},
    }};
    return table;
}

INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto* sheetPage = reinterpret_cast<PROPSHEETPAGEA*>(lParam);
        auto* link = reinterpret_cast<PageLink*>(sheetPage->lParam);
        // Filling the controls notifies like an edit; the page is linked only afterwards, so those
        // notifications neither run its handlers nor count as a change.
        PageTable()[link->index].functions->toControls(page, *link->state->settings);
        SetWindowLongPtrA(page, DWLP_USER, reinterpret_cast<LONG_PTR>(link));
        link->state->pages[link->index] = page;
        return TRUE;
    }
    case WM_COMMAND: {
        PageLink* link = LinkOf(page);
        if (link == nullptr)
            return FALSE;
        const int id = LOWORD(wParam), code = HIWORD(wParam);
        if (auto onCommand = PageTable()[link->index].functions->onCommand)
            onCommand(page, id, code, *link->state->settings);
        if (code == BN_CLICKED || code == EN_CHANGE || code == CBN_SELCHANGE)
            PropSheet_Changed(GetParent(page), page);
        return TRUE;
    }
    case WM_NOTIFY: {
        PageLink* link = LinkOf(page);
        auto* header = reinterpret_cast<NMHDR*>(lParam);
        if (link == nullptr)
            return FALSE;
        if (header->code == PSN_KILLACTIVE) {
            const bool taken = PageTable()[link->index].functions->fromControls(page, *link->state->settings);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, taken ? FALSE : TRUE);
            return TRUE;
        }
        if (header->code == PSN_APPLY) {
            bool saved = link->index != 0 || SaveShownPages(*link->state);
            SetWindowLongPtrA(page, DWLP_MSGRESULT, saved ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE);
            return TRUE;
        }
        return FALSE;
    }
    case WM_DESTROY:
        if (PageLink* link = LinkOf(page))
            link->state->pages[link->index] = nullptr;
        return FALSE;
    default:
        return FALSE;
    }
}

void SetCheck(HWND page, int id, bool on) {
    CheckDlgButton(page, id, on ? BST_CHECKED : BST_UNCHECKED);
}
bool Checked(HWND page, int id) {
    return IsDlgButtonChecked(page, id) == BST_CHECKED;
}
void SetText(HWND page, int id, const std::string& text) {
    SetDlgItemTextA(page, id, text.c_str());
}
std::string Text(HWND page, int id) {
    HWND control = GetDlgItem(page, id);
    std::string text(static_cast<std::size_t>(GetWindowTextLengthA(control)) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(control, text.data(), static_cast<int>(text.size()))));
    return text;
}
void Enable(HWND page, int id, bool on) {
    EnableWindow(GetDlgItem(page, id), on ? TRUE : FALSE);
}

} // namespace admin::win
