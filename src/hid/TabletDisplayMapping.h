#pragma once
// Which screen rectangle the whole tablet surface covers, in global display coordinates (origin
// at the top-left corner of the primary display, y down). A unit tablet position (ux, uy) lands
// at (origin.x + ux × width, origin.y + uy × height). On a pen display whose picture the window
// system turns (`rotation`, as platform::ScreenSpan has it) the tablet turns with the picture
// (platform::turnedFractions): turned to the left, the tablet's top edge is the rectangle's left
// edge.
#include <utility>

#include "platform/DesktopLayout.h"
#include "platform/Geometry.h"

namespace nw {

struct TabletDisplayMapping {
    platform::Point origin;
    platform::Size size;
    int rotation = 0;

    platform::Point screenPoint(double ux, double uy) const {
        const auto [fx, fy] = platform::turnedFractions(rotation, ux, uy);
        return {origin.x + fx * size.width, origin.y + fy * size.height};
    }
    // The unit tablet position of a screen point.
    std::pair<double, double> unitPoint(platform::Point p) const {
        return platform::turnedFractions(rotation, (p.x - origin.x) / size.width, (p.y - origin.y) / size.height, true);
    }
    // The screen's move for a move of the pen by (dux, duy) tablet units.
    platform::Point screenOffset(double dux, double duy) const {
        const auto [fx, fy] = platform::turnedDirection(rotation, dux, duy);
        return {size.width * fx, size.height * fy};
    }
    friend bool operator==(const TabletDisplayMapping&, const TabletDisplayMapping&) = default;
};

}  // namespace nw
