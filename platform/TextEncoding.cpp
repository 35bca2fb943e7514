// What the text conversions do the same way on every platform, over the backends' converters.
#include "platform/TextEncoding.h"

namespace platform {

namespace detail {

bool IsAscii(std::string_view text) {
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

} // namespace detail

bool Windows1252FromTerminal(std::string_view argument, std::string* stored, std::string* problem) {
    std::string utf8;
    if (!detail::Utf8FromTerminal(argument, &utf8)) {
        *problem = TerminalFromUtf8("the text is not valid " + TerminalEncoding());
        return false;
    }
    UnstorableText fault;
    if (!Windows1252FromUtf8(utf8, stored, &fault)) {
        *problem = TerminalFromUtf8(UnstorableReason(fault, TerminalEncoding()));
        return false;
    }
    return true;
}

std::string TerminalFromWindows1252(std::string_view stored) {
    return TerminalFromUtf8(Utf8FromWindows1252(stored));
}

std::string FileSystemPathFromWindows1252(std::string_view stored) {
    // UTF-8, as every path of the layers above (on Windows the system gets it through its wide calls).
    return Utf8FromWindows1252(stored);
}

} // namespace platform
