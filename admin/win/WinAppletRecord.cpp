// The Windows record: the platform's own NEWCPLINFOA, with icon 128 loaded from this library's
// resources. Its applet data and icon are pointer sized and the platform packs the record to
// single bytes: on x86_64 the 8-byte lData sits at 12 and the icon at 20 (252 bytes in all).

#include "admin/AppletRecord.h"

#include "admin/CControlPanelApplet.h"

#include "admin/win/ThisLibrary.h"

#include <windows.h>

#include <cpl.h>
#include <cstddef>
#include <cstring>

namespace admin {
namespace {

static_assert(offsetof(NEWCPLINFOA, lData) == 12);
static_assert(offsetof(NEWCPLINFOA, hIcon) == (sizeof(void*) == 8 ? 20 : 16));
static_assert(sizeof(NEWCPLINFOA) == (sizeof(void*) == 8 ? 252 : 244));

} // namespace

void ClearAppletRecord(std::uint8_t* record) {
    std::memset(record, 0, sizeof(NEWCPLINFOA));
    reinterpret_cast<NEWCPLINFOA*>(record)->dwSize = sizeof(NEWCPLINFOA);
}

void FillAppletRecord(std::uint8_t* record, const AppletRecordFields& fields) {
    auto* info = reinterpret_cast<NEWCPLINFOA*>(record);
    info->dwSize = sizeof(NEWCPLINFOA);
    info->dwFlags = 0;
    info->dwHelpContext = 0;
    info->lData = 0;
    info->hIcon = LoadIconA(win::ThisLibrary(), MAKEINTRESOURCEA(fields.icon));
    PutFieldText(record, offsetof(NEWCPLINFOA, szName), sizeof info->szName, fields.name);
    PutFieldText(record, offsetof(NEWCPLINFOA, szInfo), sizeof info->szInfo, fields.info);
    PutFieldText(record, offsetof(NEWCPLINFOA, szHelpFile), sizeof info->szHelpFile, fields.helpFile);
}

} // namespace admin
