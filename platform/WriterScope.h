#pragma once
// Who is changing the settings store: each entry point (the sheet's save, a script export, a
// `norvo reg` command, first-run setup ...) names itself for the length of its change, in words a
// user knows. A store that keeps a history of its changes records the name, with the user account
// and the process id, when the change lands; the Windows registry keeps no history and never asks.

#include <string>

namespace platform {

/// Names the writer of this thread's changes while it lives; the innermost scope wins. The name may
/// be changed before the change lands (the sheet knows which pages it changed only then).
class WriterScope {
public:
    explicit WriterScope(std::string name);
    WriterScope(const WriterScope&) = delete;
    WriterScope& operator=(const WriterScope&) = delete;
    ~WriterScope();
    void Rename(std::string name) { m_name = std::move(name); }

private:
    friend std::string CurrentWriter();
    std::string m_name;
    WriterScope* m_outer;
};

/// The innermost writer's name, or the program's name when none is set.
std::string CurrentWriter();

/// The name of the program this process runs, without its folder ("norvo", "bench_access").
std::string ProgramName();

} // namespace platform
