// Any registry file either parses into changes on valid keys or is refused at one of its lines;
// every value it sets, written back in the export form, parses to the same name, type and bytes.

#include "platform/RegFile.h"

#include <algorithm>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<RegFileChange> changes;
    RegFileError error;
    if (!ParseRegFile(text, &changes, &error)) {
        std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
        if (error.line < 1 || error.line > lines || error.reason.empty() || !changes.empty())
            std::abort();
        return 0;
    }
    for (const RegFileChange& c : changes) {
        if (!ValidKeyPath(c.key) || (c.kind != RegFileChange::Kind::SetValue && !c.data.empty()))
            std::abort();
        if (c.kind != RegFileChange::Kind::SetValue)
            continue;
        std::string again = "REGEDIT4\r\n\r\n[" + FullKeyName(c.key) + "]\r\n";
        if (!FormatRegValue(c.name, c.type, c.data.data(), c.data.size(), &again))
            continue; // a name holding a line break is refused by export
        std::vector<RegFileChange> reread;
        if (!ParseRegFile(again, &reread, &error) || reread.size() != 2 ||
            reread[1].kind != RegFileChange::Kind::SetValue || reread[1].name != c.name || reread[1].type != c.type ||
            reread[1].data != c.data)
            std::abort();
    }
    return 0;
}
