#include "access/ScriptVariables.h"

#include "platform/Text.h"

#include <vector>

namespace hlp {

std::string ReadVariable(const InstallerVariableBlock* block, const char* keyword, std::size_t limit) {
    std::vector<char> buffer(limit + 1);
    GetScriptVariable(block, keyword, buffer.data(), buffer.size());
    return std::string(buffer.data());
}

void WriteVariable(InstallerVariableBlock* block, const char* keyword, std::string_view value) {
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
        if (end > start && text[end - 1] == '\r' && newline != std::string_view::npos)
            --end;
        if (text.substr(start, end - start) == line)
            return LinePlace{start, next - start};
        start = next;
    }
    return std::nullopt;
}

std::int32_t NumberValue(std::string_view text) {
    return platform::DecimalValue(text);
}

} // namespace hlp
