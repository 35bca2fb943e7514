#pragma once
// The exported names of NorvoHlp: the one list. The build generates from `kExports` the Windows
// module-definition files (i686 and x86_64), the Linux linker map and the list the export table
// tests expect (access/ExportTable.cmake reads the entries below as they are written: one
// `{"NAME", ExportKind::KIND},` a line). Hosts bind an export by its documented name through
// `platform::ExportedSymbolName` (platform/ExportAbi.h says how each platform carries it).
//
// The function behind an export (access/Exports.cpp) is named as the export without its
// decoration: "_StopService@0" is `StopService`, taking 0 bytes of arguments. An undecorated name
// takes the arguments of its kind: 4 bytes for a block, 8 for a record, none for NoArguments.

#include "platform/ExportAbi.h"

#include <string>
#include <string_view>

namespace hlp {

/// How an export is called.
enum class ExportKind {
    Block,       // int (InstallerVariableBlock*)
    NoArguments, // int ()
    Record,      // int (GatewayConfigRecord*, const char*)
    Console,     // the console entry points, with their own arguments
};

struct ExportEntry {
    std::string_view name; // as documented and bound by hosts
    ExportKind kind;
};

inline constexpr ExportEntry kExports[] = {
    {"GetConfig", ExportKind::Record},
    {"SetConfig", ExportKind::Record},
    {"WiseGetConfig", ExportKind::Block},
    {"WiseSetConfig", ExportKind::Block},
    {"WiseGetAddress", ExportKind::Block},
    {"WiseSetAddress", ExportKind::Block},
    {"WiseAddAddress", ExportKind::Block},
    {"WiseDeleteAddress", ExportKind::Block},
    {"WiseGetMappings", ExportKind::Block},
    {"WiseSetMappings", ExportKind::Block},
    {"WiseAddMapping", ExportKind::Block},
    {"WiseDeleteMapping", ExportKind::Block},
    {"WiseGetLocalUserList", ExportKind::Block},
    {"WiseAddLocalUser", ExportKind::Block},
    {"WiseGetCPU", ExportKind::Block},
    {"RestartService", ExportKind::NoArguments},
    {"WiseRestartService", ExportKind::Block},
    {"_StopService@0", ExportKind::NoArguments},
    {"_WiseStopService@4", ExportKind::Block},
    {"_ISMChangeServiceState@16", ExportKind::Console},
    {"_ISMConfigureServers@12", ExportKind::Console},
    {"_ISMDiscoverServers@12", ExportKind::Console},
    {"_ISMQueryServerInfo@8", ExportKind::Console},
    {"_ISMQueryServiceInfo@4", ExportKind::Console},
};

/// The export of that documented name, or null.
inline const ExportEntry* FindExport(std::string_view name) {
    for (const auto& e : kExports) {
        if (e.name == name)
            return &e;
    }
    return nullptr;
}

/// The library's file name in the application's directory.
inline const std::string kHelperLibraryFile = platform::ProductLibraryFileName("NorvoHlp");

} // namespace hlp
