#pragma once
// How a tablet's evdev axes meet the platform's pen: its x and y ranges cover `screenArea`
// (global display coordinates, top-left origin, y down; with a desktop layout, the root window's
// pixels, which the layout turns into points screen by screen), pressure runs 0 ... 1 over its range,
// tilt -1 ... 1 over the larger of its range's ends, and rotation (the barrel rotation of an art
// pen on ABS_Z) once round, 0 ... 360 degrees, over its range. Both ways, so that the pen the
// program writes out carries what it read in.
//
// A pen display whose picture the window system turns (xrandr --rotate, a display set to
// portrait) turns the tablet's axes with it: the sensor stays fixed to the glass, so the tablet's
// top edge is the picture's left edge after a turn to the left. Position, tilt and the barrel
// rotation (clockwise as the glass is seen) are turned: an art pen whose flat side faces the
// tablet's top edge draws its brush facing whichever edge of the picture that edge now is.
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/DesktopLayout.h"
#include "platform/Geometry.h"
#include "platform/input/EvdevIo.h"

namespace nw::platform {

class EvdevAxisMapping {
public:
    EvdevAxisMapping() = default;
    // `rotation`: how the picture of the screen the area covers is turned on its panel, as
    // ScreenSpan::rotation has it (0, 90, 180, 270; any other value counts as 0).
    EvdevAxisMapping(const EvdevDeviceInfo& tablet, Rect screenArea,
                     std::shared_ptr<const DesktopLayout> layout = nullptr, int rotation = 0);

    Rect screenArea() const { return area_; }
    int screenRotation() const { return rotation_; }

    Point location(std::int32_t x, std::int32_t y) const;
    // The x and y axis values of a point.
    std::pair<std::int32_t, std::int32_t> axisLocation(Point p) const;
    double pressure(std::int32_t value) const;
    double tilt(int axis, std::int32_t value) const;  // ABS_TILT_X or ABS_TILT_Y, the tablet's own
    // The tilt towards the picture's right and bottom edges (the tablet's, turned with it).
    std::pair<double, double> screenTilt(std::int32_t x, std::int32_t y) const;
    double rotation(std::int32_t value) const;

    // Back to axis values, clamped into the axis' range.
    std::int32_t axisX(double x) const;
    std::int32_t axisY(double y) const;
    std::int32_t axisPressure(double pressure) const;
    std::int32_t axisTilt(int axis, double tilt) const;
    // A tilt towards the picture's edges as the tablet's two tilt axis values.
    std::pair<std::int32_t, std::int32_t> axisTilts(double x, double y) const;
    std::int32_t axisRotation(double degrees) const;

private:
    static double fraction(const input_absinfo& a, double value);
    static std::int32_t valueAt(const input_absinfo& a, double fraction);

    input_absinfo x_{}, y_{}, pressure_{}, tiltX_{}, tiltY_{}, barrel_{};
    Rect area_;
    int rotation_ = 0;
    std::shared_ptr<const DesktopLayout> layout_;
};

}  // namespace nw::platform
