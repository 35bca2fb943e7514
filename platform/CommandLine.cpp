#include "platform/Console.h"
#include "platform/ProcessLauncher.h"

namespace platform {

std::vector<std::string> SplitCommandLine(std::string_view commandLine) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < commandLine.size()) {
        while (i < commandLine.size() && (commandLine[i] == ' ' || commandLine[i] == '\t'))
            ++i;
        std::size_t start = i;
        while (i < commandLine.size() && commandLine[i] != ' ' && commandLine[i] != '\t')
            ++i;
        if (i > start)
            words.emplace_back(commandLine.substr(start, i - start));
    }
    return words;
}

// The rules of msvcrt.dll, the C runtime the Windows build links, so that the words are those of
// its ANSI arguments.
std::vector<std::u16string> SplitWindowsCommandLine(std::u16string_view line) {
    std::vector<std::u16string> words;
    std::size_t i = 0;
    auto blank = [&](std::size_t at) { return at < line.size() && (line[at] == u' ' || line[at] == u'\t'); };
    // The program's name: quotes only group, backslashes are plain.
    std::u16string name;
    bool quoted = false;
    while (i < line.size() && (quoted || !blank(i))) {
        if (line[i] == u'"')
            quoted = !quoted;
        else
            name += line[i];
        ++i;
    }
    words.push_back(std::move(name));
    quoted = false;
    for (;;) {
        while (blank(i))
            ++i;
        if (i >= line.size())
            break;
        std::u16string word;
        for (;;) {
            std::size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') {
                ++i;
                ++slashes;
            }
            bool copy = true;
            if (i < line.size() && line[i] == u'"') {
                if (slashes % 2 == 0) {
                    // Two quotes inside a quoted part give one and end the part (msvcrt.dll's rule;
                    // later runtimes stay inside).
                    if (quoted && i + 1 < line.size() && line[i + 1] == u'"')
                        ++i;
                    else
                        copy = false;
                    quoted = !quoted;
                }
                slashes /= 2;
            }
            word.append(slashes, u'\\');
            if (i >= line.size() || (!quoted && blank(i)))
                break;
            if (copy)
                word += line[i];
            ++i;
        }
        words.push_back(std::move(word));
    }
    return words;
}

} // namespace platform
