#pragma once
// The terminal the command-line hosts write to: whether a standard stream is one, how wide it is,
// and Ctrl-C.

#include <cstdio>

namespace platform {

/// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

/// The width in columns of the terminal behind `stream`, or 0 when unknown.
int TerminalColumns(std::FILE* stream);

/// While it lives, the first Ctrl-C calls `handler` (which may only set a lock-free atomic) instead
/// of ending the process; a second one ends the process as usual.
class InterruptHandler {
public:
    explicit InterruptHandler(void (*handler)());
    InterruptHandler(const InterruptHandler&) = delete;
    InterruptHandler& operator=(const InterruptHandler&) = delete;
    ~InterruptHandler();
};

} // namespace platform
