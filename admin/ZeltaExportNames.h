#pragma once
// The exported names of the applet library `Zelta`: the one list. The Windows build generates
// from it the module-definition files of Zelta.cpl (access/ExportTable.cmake reads the entries
// below as they are written: one `{"NAME", BYTES},` a line), and the static checks compare the
// export table with it. Each export is a standard-call function of its own name taking BYTES of
// arguments on i686, so that its object symbol there is `_NAME@BYTES`.

#include <string_view>

namespace zelta {

struct ExportEntry {
    std::string_view name;
    int argumentBytes;
};

inline constexpr ExportEntry kExports[] = {
    {"CPlApplet", 16},
    {"ISMQueryServiceInfo", 4},
    {"ISMDiscoverServers", 12},
    {"ISMQueryServerInfo", 8},
    {"ISMChangeServiceState", 16},
    {"ISMConfigureServers", 12},
};

} // namespace zelta
