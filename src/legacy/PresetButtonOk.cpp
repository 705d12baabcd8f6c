/*
 * Walks the outline from the minX, minY corner back to its start and fills it in blue; nothing is
 * kept between calls, so the path is built anew from the frame passed in.
 */
#include "legacy/PresetButtonOk.h"

#include "legacy/LegacyColors.h"

namespace nw {

using platform::Point;
using platform::Rect;

platform::BezierPath PresetButtonOkCell::outline(const Rect& f) {
    const double r = kCornerRadius, h = kCornerRadius / 2;  // the curves' control points lie half way
    platform::BezierPath path;
    path.moveTo(Point{f.minX(), f.minY()});
    path.lineTo(Point{f.maxX() - r, f.minY()});
    // The end point comes first, then the control points: in a 40 by 20 frame at the origin the
    // curve runs from (37.5, 0) to (40, 2.5) by way of (38.75, 0) and (40, 1.25).
    path.curveTo(Point{f.maxX(), f.minY() + r}, Point{f.maxX() - h, f.minY()}, Point{f.maxX(), f.minY() + h});
    path.lineTo(Point{f.maxX(), f.maxY() - r});
    path.curveTo(Point{f.maxX() - r, f.maxY()}, Point{f.maxX(), f.maxY() - h}, Point{f.maxX() - h, f.maxY()});
    path.lineTo(Point{f.minX(), f.maxY()});
    path.lineTo(Point{f.minX(), f.minY()});
    return path;
}

void PresetButtonOkCell::drawWithFrame(platform::GraphicsContext& g, const Rect& frame) {
    g.setFillColor(platform::Color::clear());
    g.fillRect(frame);
    g.setFillColor(valueBlue());
    g.fillPath(outline(frame));
}

}  // namespace nw
