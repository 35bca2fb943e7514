#include "hosts/Command.h"

#include <cstdio>

namespace hosts {

int UsageError(const std::string& message) {
    std::fprintf(stderr, "norvo: %s\n", message.c_str());
    return kUsageError;
}

int Failure(const std::string& message) {
    std::fprintf(stderr, "norvo: %s\n", message.c_str());
    return 1;
}

std::string OneLine(std::string_view text) {
    std::string line(text);
    for (char& c : line) {
        if (c == '\r' || c == '\n')
            c = ' ';
    }
    return line;
}

} // namespace hosts
