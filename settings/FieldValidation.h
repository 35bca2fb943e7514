#pragma once
// The rules by which a page's edit fields become numbers, with the platform's validation
// messages. The pages' data exchange applies them; they need no window.

#include <cstdint>
#include <string>
#include <string_view>

namespace admin {

/// The numbers a page's field keeps to, from `min` to `max`: the page's data exchange or spin
/// takes no other, and the check reports a stored value outside them.
template <typename T> struct FieldRange {
    T min;
    T max;
    constexpr bool Holds(T value) const { return value >= min && value <= max; }
};

/// A signed field: blanks, an optional sign, digits, blanks. A text whose value is 0 must begin
/// with the digit 0 ("+0" and "-0" are refused, as the platform's parser refuses them). Values
/// beyond 32 bits saturate, so they fail the range check rather than wrap.
bool ParseSignedField(std::string_view text, std::int32_t* value);
/// An unsigned field: as the signed one, but a leading "-" is refused.
bool ParseUnsignedField(std::string_view text, std::uint32_t* value);

/// "Please enter an integer."
std::string NotIntegerMessage();
/// "Please enter a positive integer."
std::string NotPositiveMessage();
/// "Please enter an integer between MIN and MAX."
std::string RangeMessage(std::int64_t min, std::int64_t max);
/// "Please enter an integer between 0 and 255."
std::string ByteRangeMessage();

} // namespace admin
