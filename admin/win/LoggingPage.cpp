// Logging (dialog 141): every field of the "\Logs" settings, enabled as LoggingControlEnables says.

#include "admin/win/ResourceIds.h"
#include "admin/win/WinSheetPage.h"

#include "admin/win/WinDataExchange.h"

#include <commctrl.h>

namespace admin::win {
namespace {

constexpr int kRecycleIds[kRecycleChoices] = {IDC_LOGGING_DAILY, IDC_LOGGING_WEEKLY, IDC_LOGGING_MONTHLY,
                                              IDC_LOGGING_AFTERSIZE};

struct Flag {
    int id;
    std::uint32_t LoggingSettings::*value;
};
constexpr Flag kFlags[] = {
    {IDC_LOGGING_ENABLE, &LoggingSettings::enable},         {IDC_LOGGING_NEWFILES, &LoggingSettings::fileRecycle},
    {IDC_LOGGING_STATUSWND, &LoggingSettings::statusWnd},   {IDC_LOGGING_STATUSEVENT, &LoggingSettings::statusEvent},
    {IDC_LOGGING_ERRORWND, &LoggingSettings::errorWnd},     {IDC_LOGGING_ERROREVENT, &LoggingSettings::errorEvent},
    {IDC_LOGGING_CONNWND, &LoggingSettings::connWnd},       {IDC_LOGGING_CONNEVENT, &LoggingSettings::connEvent},
};

void UpdateEnables(HWND page) {
    const LoggingEnables on = LoggingControlEnables(Checked(page, IDC_LOGGING_ENABLE), Checked(page, IDC_LOGGING_NEWFILES));
    for (int id : {IDC_LOGGING_FORMAT, IDC_LOGGING_DIR, IDC_LOGGING_BROWSE, IDC_LOGGING_NEWFILES})
        Enable(page, id, on.fileControls);
    for (int id : kRecycleIds)
        Enable(page, id, on.periodControls);
    Enable(page, IDC_LOGGING_SIZE, on.periodControls);
}

void ToControls(HWND page, SheetSettings& settings) {
    const LoggingSettings& logging = settings.logging;
    for (const Flag& flag : kFlags)
        SetCheck(page, flag.id, logging.*flag.value != 0);
    SetText(page, IDC_LOGGING_DIR, logging.directory);
    SetText(page, IDC_LOGGING_SIZE, std::to_string(logging.maxSize));
    const int button = RecycleButton(logging.recycle);
    for (int i = 0; i < kRecycleChoices; ++i)
        SetCheck(page, kRecycleIds[i], i == button);
    SendDlgItemMessageA(page, IDC_LOGGING_FORMAT, CB_SETCURSEL, static_cast<WPARAM>(logging.logFormat), 0);
    UpdateEnables(page);
}

bool FromControls(HWND page, SheetSettings& settings) {
    LoggingSettings& logging = settings.logging;
    for (const Flag& flag : kFlags)
        logging.*flag.value = Checked(page, flag.id) ? 1 : 0;
    logging.directory = Text(page, IDC_LOGGING_DIR);
    bool checked[kRecycleChoices];
    for (int i = 0; i < kRecycleChoices; ++i)
        checked[i] = Checked(page, kRecycleIds[i]);
    logging.recycle = RecycleFromButtons(checked, logging.recycle);
    WinDataExchange exchange(page);
    exchange.Int(IDC_LOGGING_SIZE, logging.maxSize, kLogSizeRange.min, kLogSizeRange.max);
    return !exchange.Failed();
}

void OnCommand(HWND page, int id, int code, SheetSettings&) {
    if (code == BN_CLICKED && (id == IDC_LOGGING_ENABLE || id == IDC_LOGGING_NEWFILES))
        UpdateEnables(page);
}

} // namespace

const PageFunctions kLoggingPage = {ToControls, FromControls, OnCommand};

} // namespace admin::win
