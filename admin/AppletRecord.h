#pragma once
// The Control Panel's new-style applet record (NEWCPLINFO) as this platform lays it out: on Linux
// the 244-byte stand-in of ZeltaExports.h with the icon's resource number, on Windows the
// platform's own record (its pointer-sized fields at the build's offsets) with a loaded icon.
// The applet classes fill it only through these, so that they stay the same on both platforms.

#include <cstdint>

namespace admin {

struct AppletRecordFields {
    const char* name;
    const char* info;
    const char* helpFile;
    int icon; // resource number of the library's icon
};

/// The generic record: its size, everything else zero.
void ClearAppletRecord(std::uint8_t* record);
/// Size, zero flags, help context and data, the icon, then the three texts (each cut to its field).
void FillAppletRecord(std::uint8_t* record, const AppletRecordFields& fields);

} // namespace admin
