#pragma once
// The pages of the Win32 sheet as data: each page is its dialog template's number and the
// functions that copy between its controls and its settings object (the rules stay in
// settings/). One dialog procedure serves them all.

#include "settings/SheetSettings.h"

#include <windows.h>

#include <array>
#include <string>

namespace admin::win {

struct PageFunctions {
    /// Settings to controls, when the page is created.
    void (*toControls)(HWND page, SheetSettings& settings);
    /// Controls to settings, before the page is left and before Apply saves; false when a field
    /// was refused (its message shown, the focus in it), which keeps the user on the page.
    bool (*fromControls)(HWND page, SheetSettings& settings);
    /// A control's notification (after which the sheet's Apply is enabled when `code` is a
    /// click or an edit); may be null.
    void (*onCommand)(HWND page, int id, int code, SheetSettings& settings);
};

struct PageSlot {
    int dialogId;
    const PageFunctions* functions;
};

/// The sheet's pages in order.
const std::array<PageSlot, 7>& PageTable();

// The pages wired so far (one unit each).
extern const PageFunctions kGeneralPage;
extern const PageFunctions kLoggingPage;
extern const PageFunctions kCachePage;
/// A page whose template has no wired controls yet: its values are written back as loaded.
extern const PageFunctions kUnwiredPage;

/// What the sheet's run holds: the settings and each page's window once created.
struct SheetState {
    SheetSettings* settings = nullptr;
    std::array<HWND, 7> pages{};
};

/// What a page's PROPSHEETPAGE carries in its lParam.
struct PageLink {
    SheetState* state;
    int index;
};

/// The dialog procedure of every page; its PROPSHEETPAGE's lParam is its PageLink.
INT_PTR CALLBACK PageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Small helpers the pages share.
void SetCheck(HWND page, int id, bool on);
bool Checked(HWND page, int id);
void SetText(HWND page, int id, const std::string& text);
std::string Text(HWND page, int id);
void Enable(HWND page, int id, bool on);

} // namespace admin::win
