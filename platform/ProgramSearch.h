#pragma once
// What the program search (ResolveProgram in ProcessLauncher.h) asks of each backend. The order
// of the search is written once, in ProgramSearch.cpp; the backends tell only what a path is,
// which file may run and where to look.

#include <string>
#include <string_view>
#include <vector>

namespace platform::program_search {

/// Whether `program` is a path of its own, taken as it stands rather than looked for.
bool IsPath(std::string_view program);
/// Whether `path` names a file this system would run.
bool IsProgramFile(const std::string& path);
/// `program` in the folder `folder`.
std::string InFolder(const std::string& folder, std::string_view program);
/// The folder of the running program (where the build puts `norvo` and the gateway); empty when
/// it cannot be told.
std::string OwnFolder();
/// The folders of the search path, in their order; never the current folder.
std::vector<std::string> SearchFolders();

} // namespace platform::program_search
