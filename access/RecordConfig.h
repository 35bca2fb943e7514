#pragma once
// The record configuration API: the whole GatewayConfigRecord to and from the registry.

#include "access/GatewayConfigRecord.h"
#include "access/HelperStore.h"
#include "store/ResourceRecord.h"

#include <span>
#include <string_view>
#include <vector>

namespace hlp {

inline constexpr std::string_view kDefaultGroupValue = "Default Group";

/// Fills the record's fields from the "Resources" list and "\Cache", writing only the fields it
/// finds data for. `groupName` has no effect. Returns 1.
int GetConfig(GatewayConfigRecord* record, const char* groupName);

/// Writes the "\Cache" values, then the record's services, followed by the stored services the
/// record has no place for, as the list named `valueName` under "\Resources". 1 when the list was
/// written and its key closed, else 0. A record whose days cached or master proxy port the Web Cache
/// page would not accept is refused with a message: 0, and nothing written. Accepted besides the
/// page's ranges are what GetConfig gives for a missing value (days -1, port 65535) and the port 0
/// of a cleared record. Without the configuration installed, or when the store could not be
/// written, 0 after a message, with nothing written (RunWritingExport).
int SetConfig(const GatewayConfigRecord* record, const char* valueName);

/// SetConfig's writes, for an export that runs them among its own (`writes`: RunWritingExport's).
/// The record's numbers are taken as they are. 1 when the list was written, else 0; a failed write
/// stops it and is kept in `writes`.
int StoreConfigRecord(const GatewayConfigRecord& record, std::string_view valueName, ExportWrites& writes);

/// The services of the record in SetConfig's fixed order: one per port field that is not 0.
std::vector<store::ResourceRecord> RecordServices(const GatewayConfigRecord& record);
/// Whether the record has a field for services of this kind.
bool RecordCarriesKind(std::int32_t kind);

/// Copies `text` into a record's host field, cut to the 255 characters a resource can carry.
void SetHostField(char (&field)[kRecordHostField], std::string_view text);
/// A host field's text (up to its NUL, never past the field).
std::string_view HostField(const char (&field)[kRecordHostField]);

} // namespace hlp
