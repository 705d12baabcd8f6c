/*
 * Converts between a tablet's raw axis values and the pen's position, pressure, tilt and rotation.
 * The constructor copies the axis ranges, and the conversions only read them. Reading a position
 * goes from axis fraction through the picture's turn and the screen area to the layout; writing
 * takes the same steps backwards and ends in valueAt, which rounds and clamps.
 */
#include "platform/input/EvdevAxisMapping.h"

#include <algorithm>
#include <cmath>

namespace nw::platform {
namespace {

// The larger end is the scale, so 0 stays upright on a lopsided range: with -64 ... 63 the reach
// is 64, and 63 reads as about 0.98. In double, since the lowest int32 has no positive
// counterpart.
double tiltReach(const input_absinfo& a) { return std::max(std::abs(static_cast<double>(a.minimum)), std::abs(static_cast<double>(a.maximum))); }

// NaN would pass through std::clamp, and rounding it to an integer has no defined result.
double finiteOr0(double v) { return std::isfinite(v) ? v : 0.0; }

int rightAngle(int rotation) { return rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0; }

// An axis whose declared maximum lies below its minimum cannot move: every value maps to its
// minimum and back.
input_absinfo uncrossed(input_absinfo a) {
    // Also keeps the bounds in the order std::clamp requires in valueAt and axisTilt.
    if (a.maximum < a.minimum) a.maximum = a.minimum;
    return a;
}

}  // namespace

EvdevAxisMapping::EvdevAxisMapping(const EvdevDeviceInfo& tablet, Rect screenArea,
                                   std::shared_ptr<const DesktopLayout> layout, int rotation)
    : area_(screenArea), rotation_(rightAngle(rotation)), layout_(std::move(layout)) {
    const auto axis = [&](int code) { return uncrossed(tablet.axisInfo[static_cast<std::size_t>(code)]); };
    x_ = axis(ABS_X);
    y_ = axis(ABS_Y);
    // An axis the tablet lacks keeps its zeroed range, for which pressure, tilt and rotation all
    // read 0.
    if (tablet.hasAxis(ABS_PRESSURE)) pressure_ = axis(ABS_PRESSURE);
    if (tablet.hasAxis(ABS_TILT_X)) tiltX_ = axis(ABS_TILT_X);
    if (tablet.hasAxis(ABS_TILT_Y)) tiltY_ = axis(ABS_TILT_Y);
    if (tablet.hasAxis(ABS_Z)) barrel_ = axis(ABS_Z);
}

// Position of `value` in the axis' range, 0 ... 1; 0 for an empty range.
double EvdevAxisMapping::fraction(const input_absinfo& a, double value) {
    const double span = static_cast<double>(a.maximum) - a.minimum;
    if (!(span > 0)) return 0.0;
    // On a range of 0 ... 1000, 250 gives 0.25 and 1200 gives 1.
    return std::clamp((value - a.minimum) / span, 0.0, 1.0);
}

// The inverse of fraction: 0.25 on 0 ... 1000 gives 250. Infinity counts as 0 like NaN, so it
// lands on the minimum, not the maximum.
std::int32_t EvdevAxisMapping::valueAt(const input_absinfo& a, double f) {
    const double span = static_cast<double>(a.maximum) - a.minimum;
    const double v = a.minimum + std::clamp(finiteOr0(f), 0.0, 1.0) * span;
    return static_cast<std::int32_t>(std::clamp(std::llround(v), static_cast<long long>(a.minimum), static_cast<long long>(a.maximum)));
}

Point EvdevAxisMapping::location(std::int32_t x, std::int32_t y) const {
    // Turned as fractions, before the area's size comes in, because a quarter turn swaps axes of
    // different lengths.
    const auto [fx, fy] = turnedFractions(rotation_, fraction(x_, x), fraction(y_, y));
    const Point p{area_.origin.x + fx * area_.size.width, area_.origin.y + fy * area_.size.height};
    return layout_ ? layout_->pointFromPixel(p) : p;
}

std::pair<std::int32_t, std::int32_t> EvdevAxisMapping::axisLocation(Point p) const {
    // With a layout the area is in pixels, so the point must become a pixel before it is compared
    // with the area.
    const Point at = layout_ ? layout_->pixelFromPoint(p) : p;
    if (rotation_ == 0) return {axisX(at.x), axisY(at.y)};
    const double sx = area_.size.width > 0 ? (at.x - area_.origin.x) / area_.size.width : 0.0;
    const double sy = area_.size.height > 0 ? (at.y - area_.origin.y) / area_.size.height : 0.0;
    // The last argument asks for the turn back. Points outside the area are clamped in valueAt and
    // sit on its edge.
    const auto [u, v] = turnedFractions(rotation_, sx, sy, true);
    return {valueAt(x_, u), valueAt(y_, v)};
}

double EvdevAxisMapping::pressure(std::int32_t value) const { return fraction(pressure_, value); }

double EvdevAxisMapping::tilt(int axis, std::int32_t value) const {
    // Measured from 0, not from the middle of the range. Any code other than ABS_TILT_X reads the
    // y axis.
    const double reach = tiltReach(axis == ABS_TILT_X ? tiltX_ : tiltY_);
    return reach > 0 ? std::clamp(value / reach, -1.0, 1.0) : 0.0;
}

std::pair<double, double> EvdevAxisMapping::screenTilt(std::int32_t x, std::int32_t y) const {
    return turnedDirection(rotation_, tilt(ABS_TILT_X, x), tilt(ABS_TILT_Y, y));
}

std::pair<std::int32_t, std::int32_t> EvdevAxisMapping::axisTilts(double x, double y) const {
    // Turned back while both are still -1 ... 1, since each axis then scales by its own reach.
    const auto [tx, ty] = turnedDirection(rotation_, finiteOr0(x), finiteOr0(y), true);
    return {axisTilt(ABS_TILT_X, tx), axisTilt(ABS_TILT_Y, ty)};
}

double EvdevAxisMapping::rotation(std::int32_t value) const {
    // One turn over the range, the maximum one step short of a full turn.
    const double steps = static_cast<double>(barrel_.maximum) - barrel_.minimum + 1;
    // In double: a range as wide as the integers (some devices declare one) overflows int32.
    if (!(steps > 1)) return 0.0;
    // On -180 ... 179 there are 360 steps, so 0 reads as 180 degrees and 179 as 359.
    const double degrees = (static_cast<double>(value) - barrel_.minimum) / steps * 360.0;
    // The barrel turns clockwise as the glass is seen: the picture's quarter turns add to it.
    return rotation_ == 0 ? degrees : std::fmod(degrees + rotation_, 360.0);
}

// Applies no turn, so it matches location only for an unturned picture; axisLocation handles the
// others.
std::int32_t EvdevAxisMapping::axisX(double x) const {
    return area_.size.width > 0 ? valueAt(x_, (x - area_.origin.x) / area_.size.width) : x_.minimum;
}

std::int32_t EvdevAxisMapping::axisY(double y) const {
    return area_.size.height > 0 ? valueAt(y_, (y - area_.origin.y) / area_.size.height) : y_.minimum;
}

std::int32_t EvdevAxisMapping::axisPressure(double pressure) const { return valueAt(pressure_, pressure); }

std::int32_t EvdevAxisMapping::axisTilt(int axis, double tilt) const {
    const input_absinfo& a = axis == ABS_TILT_X ? tiltX_ : tiltY_;
    const long long v = std::llround(std::clamp(finiteOr0(tilt), -1.0, 1.0) * tiltReach(a));
    // The shorter end needs this: on -64 ... 63 a tilt of 1 rounds to 64 and becomes 63.
    return static_cast<std::int32_t>(std::clamp(v, static_cast<long long>(a.minimum), static_cast<long long>(a.maximum)));
}

std::int32_t EvdevAxisMapping::axisRotation(double degrees) const {
    const double steps = static_cast<double>(barrel_.maximum) - barrel_.minimum + 1;
    if (!(steps > 1)) return barrel_.minimum;
    double turn = std::fmod(finiteOr0(degrees) - rotation_, 360.0);
    // fmod keeps the sign: 30 degrees on a picture turned by 90 give -60, then 300, which is 120
    // on -180 ... 179.
    if (turn < 0) turn += 360.0;
    const long long v = barrel_.minimum + std::llround(turn / 360.0 * steps);
    // Rounding can reach the full turn, which is the minimum again: on -180 ... 179, 359.7 degrees
    // round to 180 and become -180.
    return static_cast<std::int32_t>(v > barrel_.maximum ? barrel_.minimum : v);
}

}  // namespace nw::platform
