/*
 * Converts between pointer positions, typed text and values; only Scrub keeps state from one call
 * to the next. Painting goes from value to fraction to knob offset, and sliderValueAt() follows
 * the same travel backwards. Typed text must parse as a whole before commitInteger() clamps it
 * into the range.
 */
#include "panel/controls/PanelControlRules.h"

#include "panel/controls/PanelMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace nw::panel_controls {

using panel_math::clampUnit;

double sliderFraction(double value, ClosedRange r) {
    const double span = r.upper - r.lower;
    if (!(span > 0)) return 0;
    return clampUnit((value - r.lower) / span);
}

double sliderTravel(double width) { return std::max(width - kSliderKnobWidth, 1.0); }

double sliderKnobOffset(double value, ClosedRange r, double width) {
    return sliderFraction(value, r) * sliderTravel(width);
}

double sliderValueAt(double x, ClosedRange r, double width) {
    // Half the knob is taken off so that its centre meets the pointer: at width 120 the travel is
    // 100, and x = 35 gives a quarter of the range.
    const double t = clampUnit((x - kSliderKnobWidth / 2) / sliderTravel(width));
    return r.lower + (r.upper - r.lower) * t;
}

std::string filterNumberText(std::string_view text, bool allowsDecimal, bool allowsNegative) {
    std::string out;
    for (char c : text) {
        // A German or Russian keypad types its decimal key as a comma: it is the point.
        if (c == ',' && allowsDecimal) c = '.';
        if ((c >= '0' && c <= '9') || (c == '.' && allowsDecimal) || (c == '-' && allowsNegative)) out.push_back(c);
    }
    return out;
}

std::optional<std::int64_t> parseInteger(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulate towards the negative side, which holds one more value than the positive side.
    std::int64_t v = 0;
    constexpr std::int64_t minimum = std::numeric_limits<std::int64_t>::min();
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined: after -922337203685477580
        // a digit 8 still fits and a 9 is refused.
        if (v < (minimum + digit) / 10) return std::nullopt;
        v = v * 10 - digit;
    }
    if (negative) return v;
    if (v == minimum) return std::nullopt;
    return -v;
}


double scrubFactor(platform::ModifierFlags flags) {
    if (flags & platform::ModifierFlag::command) return 4;
    if (flags & platform::ModifierFlag::shift) return 2;
    return 1;
}

double Scrub::move(double translationX, platform::ModifierFlags flags) {
    const double d = translationX - lastTranslation_;
    lastTranslation_ = translationX;
    // The factor applies to the step since the last move, so a modifier pressed midway does not
    // rescale what went before: 5 pt plain, then 3 pt with Shift, add 11.
    double v = value_ + d * scrubFactor(flags);
    // clamp() would let a NaN through, and it would stay in every later sum.
    if (std::isnan(v)) v = range_.lower;
    value_ = std::clamp(v, range_.lower, range_.upper);
    return panel_math::roundHalfAwayFromZero(value_);
}

std::optional<std::int64_t> commitInteger(std::string_view text, IntRange range) {
    const auto parsed = parseInteger(text);
    if (!parsed) return std::nullopt;
    return range.clamp(*parsed);
}

}  // namespace nw::panel_controls
