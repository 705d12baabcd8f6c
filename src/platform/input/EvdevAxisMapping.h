#pragma once
// How a tablet's evdev axes meet the platform's pen: its x and y ranges cover `screenArea`
// (global display coordinates, top-left origin, y down; with a desktop layout, the root window's
// pixels, which the layout turns into points screen by screen), pressure runs 0 ... 1 over its range,
// tilt -1 ... 1 over the larger of its range's ends, and rotation (the barrel rotation of an art
// pen on ABS_Z) once round, 0 ... 360 degrees, over its range. Both ways, so that the pen the
// program writes out carries what it read in.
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
    EvdevAxisMapping(const EvdevDeviceInfo& tablet, Rect screenArea,
                     std::shared_ptr<const DesktopLayout> layout = nullptr);

    Rect screenArea() const { return area_; }

    Point location(std::int32_t x, std::int32_t y) const;
    // The x and y axis values of a point.
    std::pair<std::int32_t, std::int32_t> axisLocation(Point p) const;
    double pressure(std::int32_t value) const;
    double tilt(int axis, std::int32_t value) const;  // ABS_TILT_X or ABS_TILT_Y
    double rotation(std::int32_t value) const;

    // Back to axis values, clamped into the axis' range.
    std::int32_t axisX(double x) const;
    std::int32_t axisY(double y) const;
    std::int32_t axisPressure(double pressure) const;
    std::int32_t axisTilt(int axis, double tilt) const;
    std::int32_t axisRotation(double degrees) const;

private:
    static double fraction(const input_absinfo& a, double value);
    static std::int32_t valueAt(const input_absinfo& a, double fraction);

    input_absinfo x_{}, y_{}, pressure_{}, tiltX_{}, tiltY_{}, rotation_{};
    Rect area_;
    std::shared_ptr<const DesktopLayout> layout_;
};

}  // namespace nw::platform
