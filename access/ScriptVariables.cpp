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

std::int32_t NumberValue(std::string_view text) {
    return platform::DecimalValue(text);
}

} // namespace hlp
