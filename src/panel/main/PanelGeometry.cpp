/*
 * Works out where the panel, its notch handle, the dock indicator and detached windows go, from
 * rectangles alone. The docked, minimized and floating frames are proposed first and then pushed
 * into the visible frame by clampFrame, while both notch functions round their trigger window
 * inwards with integralRectInside. Because y grows upwards, keeping a top edge means computing a
 * new minY whenever the height changes. Nothing is stored between calls: a drag's armed flag comes
 * in as an argument and goes back in the result.
 */
#include "panel/main/PanelGeometry.h"

#include <algorithm>
#include <cmath>

#include "panel/controls/PanelMath.h"

namespace nw::panel_geometry {

using platform::Point;
using platform::Rect;
using platform::Size;

Rect clampFrame(const Rect& rect, const Rect& v) {
    const double width = std::min(v.width(), rect.width());
    const double height = std::min(v.height(), rect.height());
    // The size is cut first, so the far edge minus the width is a valid position. In 0 to 1000, a
    // 240 wide frame at 900 moves to 760.
    const double x = std::max(v.minX(), std::min(v.maxX() - width, rect.minX()));
    const double y = std::max(v.minY(), std::min(v.maxY() - height, rect.minY()));
    return {x, y, width, height};
}

Rect integralRectInside(const Rect& r) {
    if (r.isNull()) return r;
    if (!std::isfinite(r.minX()) || !std::isfinite(r.minY()) || !std::isfinite(r.maxX()) || !std::isfinite(r.maxY()))
        return r;
    // Low edges round up and high edges down: 0.4 to 10.6 becomes 1 to 10. A span holding no whole
    // point gets size 0, not a negative one.
    const double x0 = std::ceil(r.minX()), y0 = std::ceil(r.minY());
    const double x1 = std::floor(r.maxX()), y1 = std::floor(r.maxY());
    return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

Rect dockedFrame(PanelState side, const Rect& v, double width) {
    const double x = side == PanelState::dockedLeft ? v.minX() : v.maxX() - width;
    return clampFrame({x, v.minY(), width, v.height()}, v);
}

Rect minimizedFrame(const Rect& f, const Rect& v) {
    // The width returns to kPanelWidth even when the panel was wider for its scrollbar.
    return clampFrame({f.minX(), f.minY() + f.height() - kMinimizedHeight, kPanelWidth, kMinimizedHeight}, v);
}

Rect floatingFrameForContent(const Rect& f, double desired, double width, const Rect& v) {
    const double h = std::min(desired, v.height());
    // The top edge holds only while there is room below: a frame from 300 to 800 grown to 900
    // would start at -100, so clampFrame lifts it to 0 and its top to 900.
    return clampFrame({f.minX(), f.minY() + f.height() - h, width, h}, v);
}

Rect roomClearOf(const Rect& visible, const Rect& frame, const Rect& other) {
    // Strict comparisons: a window that merely touches the panel's side does not limit it.
    const bool acrossColumn = other.minX() < frame.maxX() && other.maxX() > frame.minX();
    if (!acrossColumn || other.isEmpty()) return visible;
    if (other.minY() >= frame.maxY()) {  // above the panel
        // Clamped so that a window partly or wholly off the visible frame gives a height between
        // zero and the full one.
        const double top = std::clamp(other.minY(), visible.minY(), visible.maxY());
        return {visible.minX(), visible.minY(), visible.width(), top - visible.minY()};
    }
    // Below it, or reaching over its bottom edge only (the panel grew down into it, or the other
    // was placed where the panel, as tall as the screen lets it, left no room): the panel keeps
    // above it.
    if (other.maxY() <= frame.minY() || (other.minY() < frame.minY() && other.maxY() < frame.maxY())) {
        const double bottom = std::clamp(other.maxY(), visible.minY(), visible.maxY());
        return {visible.minX(), bottom, visible.width(), visible.maxY() - bottom};
    }
    // Reaching over its top edge only: the panel keeps below it.
    if (other.maxY() > frame.maxY() && other.minY() > frame.minY()) {
        const double top = std::clamp(other.minY(), visible.minY(), visible.maxY());
        return {visible.minX(), visible.minY(), visible.width(), top - visible.minY()};
    }
    return visible;  // over the panel's middle, or all of it: where the user put them
}

bool needsScrollGutter(double ideal, const Rect& v) { return ideal > 0 && ideal > v.height() + kSizeTolerance; }

std::optional<NotchGeometry> notchGeometry(const Rect& v, const Rect& full, PanelState side, DockAlignment alignment,
                                           NotchRejection* rejection, NotchGeometry* rejected) {
    if (rejection) *rejection = NotchRejection::none;
    if (!std::isfinite(v.width()) || !std::isfinite(v.height()) || v.width() < kNotchEdgeInset + kNotchBarWidth ||
        v.height() < kNotchBarHeight) {
        if (rejection) *rejection = NotchRejection::unusableScreen;
        return std::nullopt;
    }
    // Rounds away from the screen edge, so the gap never falls below kNotchEdgeInset.
    const double x = side == PanelState::dockedLeft ? std::ceil(v.minX() + kNotchEdgeInset)
                                                    : std::floor(v.maxX() - kNotchBarWidth - kNotchEdgeInset);
    double y = 0;
    switch (alignment) {
    case DockAlignment::top: y = std::floor(v.maxY() - kNotchBarHeight); break;
    case DockAlignment::center: y = panel_math::roundHalfAwayFromZero(v.midY() - kNotchBarHeight / 2); break;
    case DockAlignment::bottom: y = std::ceil(v.minY()); break;
    }
    const Rect bar{x, y, kNotchBarWidth, kNotchBarHeight};
    // The negative inset grows the bar by 20 on each side, and the full frame cuts off the excess:
    // a bar at x 10 on a screen starting at 0 gets a window from 0 to 35, not from -10.
    const Rect window = integralRectInside(bar.insetBy(-kNotchTriggerPadding, -kNotchTriggerPadding).intersection(full));
    if (window.isNull() || window.isEmpty() || !window.contains(bar)) {
        if (rejection) *rejection = NotchRejection::unusableWindow;
        if (rejected) *rejected = NotchGeometry{bar, window};
        return std::nullopt;
    }
    return NotchGeometry{bar, window};
}

std::optional<NotchGeometry> fallbackNotchGeometry(const Rect& f) {
    // Written as a negated comparison so that NaN is turned down too.
    if (!(f.width() > 0) || !(f.height() > 0) || !std::isfinite(f.width()) || !std::isfinite(f.height()))
        return std::nullopt;
    const double w = std::min(f.width(), kNotchBarWidth + 2 * kNotchTriggerPadding);
    const double h = std::min(f.height(), kNotchBarHeight + 2 * kNotchTriggerPadding);
    const Rect window = integralRectInside({f.minX(), f.midY() - h / 2, w, h});
    if (window.isNull() || window.isEmpty()) return std::nullopt;
    // Here the bar sits in the middle of the window, without the edge inset: for a 1440 by 900
    // frame at the origin, the window is 45 by 80 at (0, 410) and the bar starts at (20, 430).
    const double bw = std::min(window.width(), kNotchBarWidth), bh = std::min(window.height(), kNotchBarHeight);
    return NotchGeometry{{window.midX() - bw / 2, window.midY() - bh / 2, bw, bh}, window};
}

FloatingDragOutcome floatingDrag(const Rect& f, const Rect& v, bool armed) {
    if (armed) {
        // The left edge is tested first, so it wins when both are within reach.
        if (f.minX() <= v.minX() + kApproachThreshold) return {PanelState::dockedLeft, true};
        if (f.maxX() >= v.maxX() - kApproachThreshold) return {PanelState::dockedRight, true};
        return {std::nullopt, true};
    }
    // Just undocked: the indicator stays dark until the panel has once been clear of both edges.
    const bool clear = f.minX() > v.minX() + kApproachThreshold && f.maxX() < v.maxX() - kApproachThreshold;
    return {std::nullopt, clear};
}

std::optional<Rect> dockedDragSnap(PanelState side, const Rect& f, const Rect& v, double width) {
    const double edgeX = side == PanelState::dockedLeft ? v.minX() : v.maxX() - width;
    // Only sideways movement counts, and exactly 40 still snaps back; a vertical drag alone never
    // undocks.
    if (std::abs(f.minX() - edgeX) > kUndockDistance) return std::nullopt;
    return clampFrame({edgeX, v.minY(), width, v.height()}, v);
}

Rect indicatorFrame(PanelState side, const Rect& v) {
    const double x = side == PanelState::dockedLeft ? v.minX() : v.maxX() - kIndicatorWidth;
    return {x, v.minY(), kIndicatorWidth, v.height()};
}

Point detachedWindowOrigin(const Rect& p, const Rect& v, Size size) {
    double x = p.maxX() + kDetachGap;
    // With the panel at 1200 to 1440 on a 1440 wide screen, a 300 wide window goes left, to 888.
    // The clamps below apply when neither side has room.
    if (x + size.width > v.maxX()) x = p.minX() - size.width - kDetachGap;
    double y = p.maxY() - size.height;
    x = std::max(v.minX(), std::min(x, v.maxX() - size.width));
    y = std::max(v.minY(), std::min(y, v.maxY() - size.height));
    return {x, y};
}

std::optional<Point> clampedWindowOrigin(const Rect& f, const Rect& v) {
    // The outer max wins for a window larger than the visible frame, which then starts at its left
    // or bottom edge.
    const double x = std::max(v.minX(), std::min(f.minX(), v.maxX() - f.width()));
    const double y = std::max(v.minY(), std::min(f.minY(), v.maxY() - f.height()));
    if (std::abs(x - f.minX()) <= kSizeTolerance && std::abs(y - f.minY()) <= kSizeTolerance) return std::nullopt;
    return Point{x, y};
}

std::optional<Rect> fittedToHeight(const Rect& f, double fitting) {
    if (std::abs(fitting - f.height()) <= kSizeTolerance) return std::nullopt;
    return Rect{f.minX(), f.minY() + f.height() - fitting, f.width(), fitting};
}

}  // namespace nw::panel_geometry
