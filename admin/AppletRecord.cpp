// The Linux stand-in's record: fixed offsets of the 32-bit layout, the icon named by its number.

#include "admin/AppletRecord.h"

#include "admin/CControlPanelApplet.h"
#include "admin/ZeltaExports.h"

#include <cstring>

namespace admin {

void ClearAppletRecord(std::uint8_t* record) {
    std::memset(record, 0, zelta::kNewCplInfoSize);
    PutLe32(record, 0, zelta::kNewCplInfoSize);
}

void FillAppletRecord(std::uint8_t* record, const AppletRecordFields& fields) {
    PutLe32(record, 0, zelta::kNewCplInfoSize);
    PutLe32(record, zelta::kNewCplInfoFlags, 0);
    PutLe32(record, zelta::kNewCplInfoHelpContext, 0);
    PutLe32(record, zelta::kNewCplInfoAppletData, 0);
    PutLe32(record, zelta::kNewCplInfoIcon, static_cast<std::uint32_t>(fields.icon));
    PutFieldText(record, zelta::kNewCplInfoName, zelta::kNewCplInfoNameChars, fields.name);
    PutFieldText(record, zelta::kNewCplInfoInfo, zelta::kNewCplInfoInfoChars, fields.info);
    PutFieldText(record, zelta::kNewCplInfoHelpFile, zelta::kNewCplInfoHelpFileChars, fields.helpFile);
}

} // namespace admin
