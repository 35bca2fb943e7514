/*
 * Carries text between a script's variables and the exports, and takes apart the lists and numbers
 * found in it. Inputs are read through a buffer with a fixed limit, and the whole-value reader
 * detects a cut by asking for one character more. The list functions share one idea of a line end,
 * so a line that was appended can be found again and its place cut out whole.
 */
#include "access/ScriptVariables.h"

#include "access/HelperMessages.h"
#include "platform/Text.h"

#include <vector>

namespace hlp {

std::string ReadVariable(const InstallerVariableBlock* block, const char* keyword, std::size_t limit) {
    // One more than the limit for the NUL. The buffer starts zeroed, so it is a valid empty text
    // before the call.
    std::vector<char> buffer(limit + 1);
    GetScriptVariable(block, keyword, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

std::optional<std::string> ReadWholeVariable(const InstallerVariableBlock* block, const char* keyword,
                                             std::size_t limit) {
    // With a limit of 10, up to 11 characters are read: a text of 11 or of 25 comes back as 11 and
    // is refused, while one of 10 passes.
    std::string value = ReadVariable(block, keyword, limit + 1);
    if (value.size() <= limit)
        return value;
    RefuseInput(platform::FormatMessageText(kRefusedTooLong, {keyword, std::to_string(limit)}));
    return std::nullopt;
}

namespace {

/// What a list text needs before another line: nothing when it is empty or its last line ends.
std::string_view MissingLineEnd(std::string_view text) {
    if (text.empty() || text.back() == '\n')
        return {};
    // A text ending in a lone CR needs just the LF; a full "\r\n" would leave a stray CR in the
    // line.
    return text.back() == '\r' ? "\n" : "\r\n";
}

} // namespace

// The new line gets no line end of its own: "a" and "b" give "a\r\nb". A caller that wants one
// passes it within `line`.
void AppendListLine(std::string* text, std::string_view line) {
    text->append(MissingLineEnd(*text)).append(line);
}

std::size_t AppendedLength(std::string_view text, std::string_view line) {
    return text.size() + MissingLineEnd(text).size() + line.size();
}

void WriteVariable(InstallerVariableBlock* block, const char* keyword, std::string_view value) {
    // A view need not end in a NUL, so the value is copied to get a C text.
    std::string text(value);
    SetScriptVariable(block, keyword, text.c_str());
}

void WriteNumber(InstallerVariableBlock* block, const char* keyword, std::int64_t value) {
    WriteVariable(block, keyword, std::to_string(value));
}

std::optional<LinePlace> FindWholeLine(std::string_view text, std::string_view line) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        // The CR belongs to the line end just when an LF follows; a last line "a\r" without LF
        // keeps its CR.
        if (end > start && text[end - 1] == '\r' && newline != std::string_view::npos)
            --end;
        // Looking for "b" in "a\r\nb\r\n" gives start 3 and length 3, so erasing that place leaves
        // "a\r\n".
        if (text.substr(start, end - start) == line)
            return LinePlace{start, next - start};
        start = next;
    }
    return std::nullopt;
}

std::optional<std::int32_t> NumberValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // The negative range reaches one further: "-2147483648" is accepted, "2147483648" is not.
    const std::int64_t limit = negative ? std::int64_t{1} << 31 : (std::int64_t{1} << 31) - 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow however long the text is.
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -value : value);
}

bool HoldsControlCharacter(std::string_view text) {
    for (char ch : text) {
        // Where char is signed, bytes from 0x80 up would be negative and count as below 0x20.
        auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D)
            return true;
    }
    return false;
}

std::vector<std::string_view> ListLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t newline = text.find('\n', start);
        std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        std::size_t next = newline == std::string_view::npos ? text.size() : newline + 1;
        if (newline != std::string_view::npos && end > start && text[end - 1] == '\r')
            --end;
        // The lines are views into `text`, which must outlive them. Spaces around a line's content
        // are kept.
        std::string_view line = text.substr(start, end - start);
        if (line.find_first_not_of(' ') != std::string_view::npos)
            lines.push_back(line);
        start = next;
    }
    return lines;
}

} // namespace hlp
