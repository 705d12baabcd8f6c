#pragma once
// The arithmetic of the panel's slider and number fields, apart from their widgets: where the
// slider's knob sits and what a click writes, which characters a number field keeps, how typed
// integers are read and how a sideways drag (a scrub) turns into whole numbers.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/UIEvent.h"

namespace nw::panel_controls {

// ---- slider (lengths in points) ----
inline constexpr double kSliderKnobWidth = 20;
inline constexpr double kSliderKnobHeight = 16;
inline constexpr double kSliderTrackHeight = 4;
inline constexpr double kSliderHeight = 24;

struct ClosedRange {
    double lower = 0;
    double upper = 1;
};
// The value's place on the track, 0 ... 1 (0 for an empty range or a value that is not a number).
double sliderFraction(double value, ClosedRange range);
// Travel of the knob's leading edge: at least 1 pt, however narrow the slider.
double sliderTravel(double width);
double sliderKnobOffset(double value, ClosedRange range, double width);
// The value a press or drag at `x` writes: the knob's centre follows the pointer.
double sliderValueAt(double x, ClosedRange range, double width);

// ---- number fields ----
// Keeps digits, "." when decimals are allowed (a "," typed is taken for it) and "-" when negatives
// are, in their order.
std::string filterNumberText(std::string_view text, bool allowsDecimal, bool allowsNegative);
// An optional sign and at least one digit, nothing else, within 64 bits.
std::optional<std::int64_t> parseInteger(std::string_view text);
// 4 with Command (Shift or not), else 2 with Shift, else 1.
double scrubFactor(platform::ModifierFlags flags);

// One scrub: the exact value accumulates fractions; each change reports a whole number.
class Scrub {
public:
    static constexpr double kStartDistance = 3;  // pt of movement before a press becomes a scrub
    Scrub(double base, ClosedRange range) : value_(base), range_(range) {}
    // The horizontal translation since the press; returns the whole number to report.
    double move(double translationX, platform::ModifierFlags flags);
    double exactValue() const { return value_; }

private:
    double value_;
    ClosedRange range_;
    double lastTranslation_ = 0;
};

// The integer field's rules over a bound value and a closed range.
struct IntRange {
    std::int64_t lower = 0;
    std::int64_t upper = 100;
    std::int64_t clamp(std::int64_t v) const { return v < lower ? lower : v > upper ? upper : v; }
};
// The committed value for typed text, or none when the text is not an integer (the field then
// shows the stored value again).
std::optional<std::int64_t> commitInteger(std::string_view trimmedText, IntRange range);

}  // namespace nw::panel_controls
