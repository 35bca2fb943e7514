/*
 * Shows the library's messages through the current presenter and prepares script text for quoting
 * in them; RefuseInput joins the message to the result 1 that a refusing export returns.
 */
#include "access/HelperMessages.h"

#include "resources/Strings.h"

#include <cstdio>

namespace hlp {

void ShowHelperMessage(std::string_view text, platform::Icon icon) {
    platform::CurrentPresenter().ShowMessage(resources::kHelperTitle, text, platform::Buttons::Ok, icon);
}

void ShowTitledMessage(std::string_view title, std::string_view text) {
    platform::CurrentPresenter().ShowMessage(title, text, platform::Buttons::Ok, platform::Icon::None);
}

int RefuseInput(std::string_view text) {
    ShowHelperMessage(text);
    return 1;
}

std::string QuotedValue(std::string_view text) {
    std::string out = "\"";
    // The limit counts characters of the input, not of the output: 60 control characters become
    // 240 here.
    for (std::size_t i = 0; i < text.size() && i < kQuotedLength; ++i) {
        // Without the unsigned type, bytes from 0x80 up could be negative and be escaped as
        // control characters.
        auto c = static_cast<unsigned char>(text[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    if (text.size() > kQuotedLength)
        out += "...";
    out += '"';
    return out;
}

} // namespace hlp
