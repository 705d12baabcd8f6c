#pragma once
// How the older interface's number fields read typed text.
#include <cstdint>
#include <optional>
#include <string_view>

namespace nw {

// An optional single "+" or "-" and one or more ASCII digits, nothing else, within 64 bits.
std::optional<std::int64_t> readWholeNumber(std::string_view text);

// The whole text as the C library reads a double in the "C" locale (sign, digits, point and
// exponent, also the hexadecimal, infinity and NaN forms). Empty text, leading white space or
// NUL, or anything left after the number makes it unreadable.
std::optional<double> readDecimalNumber(std::string_view text);

// The decimal form of a whole number of points, truncated towards zero; none when the value is
// not finite or lies beyond 64 bits.
std::optional<std::int64_t> truncatedWholeNumber(double value);

}  // namespace nw
