// Text from files and the gateway on its way to a terminal: control characters written \xHH.

#include "platform/Console.h"
#include "platform/TerminalText.h"

#include <gtest/gtest.h>

using platform::TerminalLayout;
using platform::TerminalText;

namespace {

TEST(TerminalText, EscapesControlCharactersAndKeepsTheRest) {
    const struct {
        std::string_view text, item, lines;
    } cases[] = {
        {"plain text", "plain text", "plain text"},
        {"\x1b[2J\x1b]0;title\x07", "\\x1b[2J\\x1b]0;title\\x07", "\\x1b[2J\\x1b]0;title\\x07"},
        {std::string_view("a\0b", 3), "a\\x00b", "a\\x00b"},
        {"del\x7f", "del\\x7f", "del\\x7f"},
        // Line breaks and tabs pass only in a text of lines; a CR only before its LF.
        {"one\r\ntwo\n\tthree", "one\\x0d\\x0atwo\\x0a\\x09three", "one\r\ntwo\n\tthree"},
        {"over\rwrite", "over\\x0dwrite", "over\\x0dwrite"},
        {"end\r", "end\\x0d", "end\\x0d"},
        // C1 controls: UTF-8 encoded (U+009B) and as single bytes of 8-bit text.
        {"\xc2\x9b"
         "2J",
         "\\xc2\\x9b2J", "\\xc2\\x9b2J"},
        {"\x9b"
         "2J \x85",
         "\\x9b2J \\x85", "\\x9b2J \\x85"},
        // Printable text beyond ASCII stays: UTF-8 (é, €, 😀), and 8-bit bytes from 0xA0 up.
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"caf\xe9 \xa0", "caf\xe9 \xa0", "caf\xe9 \xa0"},
        // A cut sequence: its lead byte stands alone; a continuation byte below 0xA0 is a C1 byte.
        {"\xe2\x82", "\xe2\\x82", "\xe2\\x82"},
        {"\\x1b", "\\x1b", "\\x1b"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalText(c.text), c.item) << c.text;
        EXPECT_EQ(TerminalText(c.text, TerminalLayout::Lines), c.lines) << c.text;
    }
}

// norvo.exe reads its arguments from the wide command line, split as the C runtime (msvcrt.dll)
// splits the ANSI one, so that both give the same words.
TEST(WindowsCommandLine, SplitsAsTheCRuntimeSplits) {
    const struct {
        std::u16string_view line;
        std::vector<std::u16string> words;
    } cases[] = {
        {u"norvo.exe reg query", {u"norvo.exe", u"reg", u"query"}},
        {u"\"C:\\Program Files\\norvo.exe\" x", {u"C:\\Program Files\\norvo.exe", u"x"}},
        {u"p \"a b\" c", {u"p", u"a b", u"c"}},
        {u"p\ta\t\tb  ", {u"p", u"a", u"b"}},
        {u"p HKLM\\Software\\ C:\\dir\\", {u"p", u"HKLM\\Software\\", u"C:\\dir\\"}},
        {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},     // 2n backslashes: n, and the quote opens
        {u"p a\\\"b", {u"p", u"a\"b"}},                  // 2n+1: n and a literal quote
        {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},
        {u"p \"\" x", {u"p", u"", u"x"}},
        {u"p \"a\"\"b\" c", {u"p", u"a\"b c"}}, // two quotes inside give one and close the part
        {u"p \"open to the end", {u"p", u"open to the end"}},
        {u"p \u03A9mega 'single'", {u"p", u"\u03A9mega", u"'single'"}},
        {u"p", {u"p"}},
        {u"", {u""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(&c - cases);
        EXPECT_EQ(platform::SplitWindowsCommandLine(c.line), c.words);
    }
}

} // namespace
