/*
 * Reads typed text as whole or decimal numbers and cuts decimals to whole numbers, returning an
 * empty optional instead of an error or a partly read value.
 */
#include "legacy/LegacyNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace nw {

std::optional<std::int64_t> readWholeNumber(std::string_view text) {
    std::size_t start = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        start = 1;
    }
    // Empty text and a lone sign both end here, so at least one character follows for the digit
    // check.
    if (start == text.size()) return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
    // from_chars takes the minus sign itself, so the most negative value reads too.
    std::string digits = negative ? "-" : "";
    digits.append(text.substr(start));
    std::int64_t value = 0;
    // Digits alone do not guarantee a fit: "9223372036854775808" passes the loop above and is
    // refused here as out of range.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

std::optional<double> readDecimalNumber(std::string_view text) {
    if (text.empty()) return std::nullopt;
    const char first = text[0];
    // strtod would skip leading white space and accept the text, so it is refused beforehand.
    if (first == '\0' || std::strchr(" \t\n\v\f\r", first)) return std::nullopt;
    const std::string copy(text);
    if (copy.find('\0') != std::string::npos) return std::nullopt;  // strtod would stop there
    // Created once and kept for the program's lifetime. With it "1.5" reads the same even where
    // the user's locale writes a decimal comma.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char* end = nullptr;
    const double value = strtod_l(copy.c_str(), &end, cLocale);
    // With "1.5x" the end pointer stops at the x, short of the text's end, so nothing is returned.
    if (end == copy.c_str() || end != copy.c_str() + copy.size()) return std::nullopt;
    return value;
}

std::optional<std::int64_t> truncatedWholeNumber(double value) {
    // 2^63 is exact in a double; every double below it in size converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    // The limits are uneven because -2^63 fits in 64 bits and 2^63 does not. In between, -2.7
    // becomes -2.
    if (!std::isfinite(value) || value >= kLimit || value < -kLimit) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(value));
}

}  // namespace nw
