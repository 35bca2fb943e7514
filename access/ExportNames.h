#pragma once
// The exported names of NorvoHlp and the ELF symbols that carry them: the one place where the
// mapping between the two is written down. Hosts bind an export by its documented name through
// `ElfExportName`.
//
// An ELF symbol name cannot carry "@" (the tools read it as a symbol version), so the decorated
// names such as "_StopService@0" are exported with each "@" written as "_": "_StopService_0",
// "_ISMChangeServiceState_16". Every other name is its own symbol.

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

/// The ELF symbol that carries the documented export name.
inline std::string ElfExportName(std::string_view name) {
    std::string symbol(name);
    for (char& c : symbol) {
        if (c == '@')
            c = '_';
    }
    return symbol;
}

/// The library's file name in the application's directory.
inline constexpr std::string_view kHelperLibraryFile = "libNorvoHlp.so";

} // namespace hlp
