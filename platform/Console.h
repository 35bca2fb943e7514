#pragma once
// The terminal the command-line hosts write to: their arguments, whether a standard stream is a
// terminal, how wide it is, Ctrl-C, and output that must pass unchanged.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

/// For the life of a command-line host: its arguments (without the program's name) as terminal
/// text, in the encoding TerminalEncoding() names, and a console that shows that text as it is.
/// On Windows the arguments come from the wide command line, since the C runtime's ANSI arguments
/// have already lost (or replaced by a look-alike) what the ANSI code page cannot hold; standard
/// streams that show on a console reach it as UTF-16, whatever its code page and however the C
/// runtime treats a console, and all of it is written out when the session ends.
class TerminalSession {
public:
    TerminalSession(int argc, char** argv);
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;
    ~TerminalSession();
    const std::vector<std::string>& Arguments() const { return m_arguments; }

private:
    std::vector<std::string> m_arguments;
    void* m_console = nullptr; // the backend's console output, when it has one
};

/// A Windows command line split into its words as the C runtime splits it (the program's name
/// first): blanks separate words outside double quotes; 2n backslashes before a quote give n and
/// the quote opens or closes a quoted part, 2n+1 give n and a literal quote; two quotes inside a
/// quoted part give one and close it. Plain code shared by the platforms, tested anywhere.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line);

/// Whether `stream` (stdout or stderr) is a terminal.
bool IsTerminal(std::FILE* stream);

/// The width in columns of the terminal behind `stream`, or 0 when unknown.
int TerminalColumns(std::FILE* stream);

/// From now on `stream` passes bytes unchanged, for output that carries its own line ends (a
/// REGEDIT4 file's CR LF): Windows' C runtime would write each LF of a text-mode stream as CR LF.
void WriteBytesUnchanged(std::FILE* stream);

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
