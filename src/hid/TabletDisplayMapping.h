#pragma once
// Which screen rectangle the whole tablet surface covers, in global display coordinates (origin
// at the top-left corner of the primary display, y down). A unit tablet position (ux, uy) lands
// at (origin.x + ux × width, origin.y + uy × height). On a pen display whose picture the window
// system turns (`rotation`, as platform::ScreenSpan has it: 90 turned to the left, 180 upside
// down, 270 to the right) the tablet turns with the picture: turned to the left, the tablet's top
// edge is the rectangle's left edge.
#include <utility>

#include "platform/Geometry.h"

namespace nw {

struct TabletDisplayMapping {
    platform::Point origin;
    platform::Size size;
    int rotation = 0;

    platform::Point screenPoint(double ux, double uy) const {
        const auto [fx, fy] = turned(ux, uy);
        return {origin.x + fx * size.width, origin.y + fy * size.height};
    }
    // The unit tablet position of a screen point.
    std::pair<double, double> unitPoint(platform::Point p) const {
        const double fx = (p.x - origin.x) / size.width, fy = (p.y - origin.y) / size.height;
        switch (rotation) {
            case 90: return {fy, 1.0 - fx};
            case 180: return {1.0 - fx, 1.0 - fy};
            case 270: return {1.0 - fy, fx};
            default: return {fx, fy};
        }
    }
    // The screen's move for a move of the pen by (dux, duy) tablet units.
    platform::Point screenOffset(double dux, double duy) const {
        switch (rotation) {
            case 90: return {-duy * size.width, dux * size.height};
            case 180: return {-dux * size.width, -duy * size.height};
            case 270: return {duy * size.width, -dux * size.height};
            default: return {size.width * dux, size.height * duy};
        }
    }
    friend bool operator==(const TabletDisplayMapping&, const TabletDisplayMapping&) = default;

private:
    std::pair<double, double> turned(double ux, double uy) const {
        switch (rotation) {
            case 90: return {1.0 - uy, ux};
            case 180: return {1.0 - ux, 1.0 - uy};
            case 270: return {uy, 1.0 - ux};
            default: return {ux, uy};
        }
    }
};

}  // namespace nw
