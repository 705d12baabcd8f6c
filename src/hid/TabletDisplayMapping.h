#pragma once
// Which screen rectangle the whole tablet surface covers, in global display coordinates (origin
// at the top-left corner of the primary display, y down). A unit tablet position (ux, uy) lands
// at (origin.x + ux × width, origin.y + uy × height).
#include "platform/Geometry.h"

namespace nw {

struct TabletDisplayMapping {
    platform::Point origin;
    platform::Size size;

    platform::Point screenPoint(double ux, double uy) const {
        return {origin.x + ux * size.width, origin.y + uy * size.height};
    }
    friend bool operator==(const TabletDisplayMapping&, const TabletDisplayMapping&) = default;
};

}  // namespace nw
