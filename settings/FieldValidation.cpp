#include "settings/FieldValidation.h"

#include "platform/Text.h"
#include "resources/Strings.h"

namespace admin {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

/// Parses blanks, a sign, digits and blanks; the magnitude saturates at `limit`.
bool ParseDecimal(std::string_view text, bool allowMinus, bool* negative, std::uint64_t* magnitude,
                  std::uint64_t limit) {
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    char first = i < text.size() ? text[i] : '\0';
    *negative = false;
    if (first == '+' || first == '-') {
        if (first == '-' && !allowMinus)
            return false;
        *negative = first == '-';
        ++i;
    }
    std::size_t digitsStart = i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + static_cast<std::uint64_t>(text[i] - '0');
        if (value > limit)
            value = limit + 1; // keeps saturating without overflow
    }
    if (i == digitsStart)
        return false;
    if (value == 0 && first != '0')
        return false;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    if (i != text.size())
        return false;
    *magnitude = value > limit ? limit : value;
    return true;
}

} // namespace

bool ParseSignedField(std::string_view text, std::int32_t* value) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(text, true, &negative, &magnitude, 2147483648ull))
        return false;
    if (negative)
        *value = magnitude >= 2147483648ull ? INT32_MIN : -static_cast<std::int32_t>(magnitude);
    else
        *value = magnitude > 2147483647ull ? INT32_MAX : static_cast<std::int32_t>(magnitude);
    return true;
}

bool ParseUnsignedField(std::string_view text, std::uint32_t* value) {
    bool negative = false;
    std::uint64_t magnitude = 0;
    if (!ParseDecimal(text, false, &negative, &magnitude, 4294967295ull))
        return false;
    *value = static_cast<std::uint32_t>(magnitude);
    return true;
}

std::string NotIntegerMessage() {
    return std::string(resources::LoadMessage(resources::kIdParseInt));
}
std::string NotPositiveMessage() {
    return std::string(resources::LoadMessage(resources::kIdParseUInt));
}
std::string ByteRangeMessage() {
    return std::string(resources::LoadMessage(resources::kIdParseByte));
}

std::string RangeMessage(std::int64_t min, std::int64_t max) {
    return platform::FormatMessageText(resources::LoadMessage(resources::kIdParseIntRange),
                                       {std::to_string(min), std::to_string(max)});
}

} // namespace admin
