/*
 * Draws the frame over the view: outline, padding, composition guide, rulers and handles, in that
 * order. The layout is worked out first from the settings and decides which rectangles there are
 * to draw. Highlighting depends on the interaction mode and the hover zone held by the view. The
 * ruler ticks are computed as plain data, apart from the drawing, and limited to the visible area.
 * The graphics state is saved and restored around the whole, so the helpers may change widths and
 * caps freely.
 */
#include "overlay/FrameDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "overlay/CompositionGuide.h"
#include "overlay/FrameInteraction.h"
#include "overlay/OverlayView.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/Color.h"
#include "platform/ui/Font.h"
#include "platform/ui/GraphicsContext.h"
#include "settings/SettingsStore.h"

namespace nw {

using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

// Sizes in points.
constexpr double kBracketArm = 12;
// The label spacing must stay a multiple of this, or some labels would have no tick to stand on.
constexpr double kTickSpacing = 10;
constexpr int kMajorTickEvery = 50;

Color frameColor(const SettingsStore& store) {
    const CalibratedRGBA c = store.frameColor();
    return Color::calibratedRGB(c.red, c.green, c.blue, c.alpha);
}

RulerTick tick(Point from, Point to, std::int64_t offset, Point labelOrigin) {
    RulerTick t{from, to, std::nullopt, labelOrigin};
    // Offset 0 is a multiple too, so the corner tick carries the label 0.
    if (offset % kMajorTickEvery == 0) t.label = std::to_string(offset);
    return t;
}

// The first tick index that can show when ticks stand every 10 pt from 0 and `distance` of them
// lie before the visible area; 0 when all may show.
std::int64_t firstVisibleTick(double distance) {
    // Rounding up gives the first tick at or after the distance: 95 pt gives tick 10. Negative and
    // non-finite distances give 0, which also keeps the cast to an integer defined.
    const double i = std::ceil(distance / kTickSpacing);
    return i > 0 && std::isfinite(i) ? static_cast<std::int64_t>(i) : 0;
}

void strokePolyline(GraphicsContext& context, std::initializer_list<Point> points) {
    platform::BezierPath path;
    bool first = true;
    for (const Point p : points) {
        if (first) path.moveTo(p);
        else path.lineTo(p);
        first = false;
    }
    context.strokePath(path);
}

}  // namespace

FrameLayout frameLayout(const OverlayView& view) {
    const auto& store = view.settings();
    FrameLayout layout{frameRectInView(view), std::nullopt, std::nullopt};
    const double top = store.framePaddingTop(), right = store.framePaddingRight();
    const double bottom = store.framePaddingBottom(), left = store.framePaddingLeft();
    // With no padding the guide uses the outline, and no second rectangle is drawn.
    if (!(top > 0 || right > 0 || bottom > 0 || left > 0)) {
        layout.guideArea = layout.outline;
        return layout;
    }
    const Point origin = store.frameBoundsOrigin();
    const platform::Size size = store.frameBoundsSize();
    // Padding is applied in the coordinates of the settings, where y grows downward, before the
    // conversion to the view. An origin of (100, 100), a size of 200 by 100, 10 left and right and
    // 20 top and bottom give the corners (110, 120) and (290, 180).
    const Rect padded = rectInView(view, {origin.x + left, origin.y + top},
                                   {origin.x + size.width - right, origin.y + size.height - bottom});
    // Paddings that meet or cross leave no inner area, so there is neither a dashed rectangle nor
    // a guide.
    if (!(padded.size.width > 0) || !(padded.size.height > 0)) return layout;
    layout.padded = padded;
    layout.guideArea = padded;
    return layout;
}

FrameZone highlightedFrameZone(FrameInteractionMode mode, FrameZone hover) {
    using K = FrameInteractionMode::Kind;
    switch (mode.kind()) {
    case K::moving: return FrameZone::move;
    case K::none:
    // Hover decides only while nothing is moved or resized. During those the active part stays
    // marked even when the pen runs ahead of it.
    case K::drawing: return hover;
    case K::resizing: break;
    }
    // Reached only for resizing, the one mode in which a handle is asked for.
    switch (mode.handle()) {
    case HandlePosition::topLeft: return FrameZone::cornerTL;
    case HandlePosition::topRight: return FrameZone::cornerTR;
    case HandlePosition::middleLeft: return FrameZone::edgeLeft;
    case HandlePosition::middleRight: return FrameZone::edgeRight;
    case HandlePosition::bottomLeft: return FrameZone::cornerBL;
    case HandlePosition::bottomCenter: return FrameZone::edgeBottom;
    case HandlePosition::bottomRight: return FrameZone::cornerBR;
    case HandlePosition::topCenter: break;  // the top edge carries the move tab, no grip of its own
    }
    return FrameZone::none;
}

std::vector<RulerTick> pixelRulerTicks(const Rect& r, const std::optional<Rect>& visible) {
    std::vector<RulerTick> ticks;
    const double minX = r.minX(), maxX = r.maxX(), maxY = r.maxY();
    // What may show around the visible area: a label runs up to 30 pt right of its tick (the top
    // ruler's) and ends 8 pt left of the frame (the left ruler's); a tick is 8 pt long.
    constexpr double kLabelReach = 40;
    // The right end stops at the frame or one tick past the visible area, whichever comes first,
    // so a wide frame costs no more than what shows. For the left end, a visible area starting 500
    // pt right of the frame's corner makes the first tick 46, at 460 pt.
    const double lastX = visible ? std::min(maxX, visible->maxX() + kTickSpacing) : maxX;
    const double lowestY = visible ? visible->minY() - kTickSpacing : -INFINITY;
    // Positions are counted from the corner rather than summed, so a frame on a fractional point
    // still gets its labels every 50 pt.
    for (std::int64_t i = visible ? firstVisibleTick(visible->minX() - kLabelReach - minX) : 0;
         minX + static_cast<double>(i) * kTickSpacing <= lastX; ++i) {
        const double x = minX + static_cast<double>(i) * kTickSpacing;
        // The offset comes from the whole-number index, so the test for a label is exact. In a
        // frame starting at x = 0.5, tick 5 stands at 50.5 and is still labelled 50.
        const std::int64_t offset = i * static_cast<std::int64_t>(kTickSpacing);
        const double length = offset % kMajorTickEvery == 0 ? 8 : 4;
        ticks.push_back(tick({x, maxY}, {x, maxY + length}, offset, {x + 2, maxY + length + 1}));
    }
    // The left scale counts downward from the top edge, as the frame is measured on screen.
    for (std::int64_t i = visible ? firstVisibleTick(maxY - visible->maxY() - kTickSpacing) : 0;
         static_cast<double>(i) * kTickSpacing <= r.height() && maxY - static_cast<double>(i) * kTickSpacing >= lowestY;
         ++i) {
        // The view's y axis points up, so counting down the scale means subtracting from the top
        // edge.
        const double y = maxY - static_cast<double>(i) * kTickSpacing;
        const std::int64_t offset = i * static_cast<std::int64_t>(kTickSpacing);
        const double length = offset % kMajorTickEvery == 0 ? 8 : 4;
        ticks.push_back(tick({minX, y}, {minX - length, y}, offset, {minX - length - 20, y + 1}));
    }
    return ticks;
}

void drawFrame(const OverlayView& view) {
    auto* context = GraphicsContext::current();
    if (!context) return;
    const auto& store = view.settings();
    const Color color = frameColor(store);
    const FrameLayout layout = frameLayout(view);
    const Rect& r = layout.outline;
    // An empty frame is left out before the graphics state is saved, so save and restore stay
    // paired.
    if (!(r.size.width > 0) || !(r.size.height > 0)) return;

    context->saveGraphicsState();
    context->setStrokeColor(color);
    context->setLineWidth(1);
    context->strokeRect(r);
    if (layout.padded) {
        context->setLineWidth(0.5);
        context->setLineDash({4, 4}, 0);
        context->strokeRect(*layout.padded);
        // Back to a solid line, or the guide and the rulers would be dashed as well.
        context->setLineDash({}, 0);
    }
    if (layout.guideArea && store.frameGuideType() > 0)
        drawCompositionGuide(view, store.frameGuideType(), *layout.guideArea, *context);
    if (store.frameShowRulers()) drawPixelRulers(view, r, *context);
    // Drawn last, so guide lines and ticks do not cover the handles.
    drawFrameHandles(view, r, *context);
    // Widths, dashes, caps and joins stay out of the tool drawing that follows.
    context->restoreGraphicsState();
}

void drawFrameHandles(const OverlayView& view, const Rect& r, GraphicsContext& context) {
    const Color color = frameColor(view.settings());
    const FrameZone z = highlightedFrameZone(view.frameInteractionMode, view.frameHoverZone);
    const double minX = r.minX(), maxX = r.maxX(), minY = r.minY(), maxY = r.maxY(), midX = r.midX();

    Rect tab{midX - 15, maxY + 2, 30, 5};
    // The highlight grows the tab by 1.5 pt on each side, from 30 by 5 to 33 by 8.
    if (z == FrameZone::move) tab = tab.insetBy(-1.5, -1.5);
    context.setFillColor(color);
    context.fillPath(platform::BezierPath::withRoundedRect(tab, 2, 2), platform::WindingRule::nonZero);

    context.setStrokeColor(color);
    context.setLineCap(platform::LineCap::square);
    context.setLineJoin(platform::LineJoin::miter);
    const auto bracket = [&](FrameZone corner, Point a, Point b, Point c) {
        context.setLineWidth(z == corner ? 3 : 2);
        // One path through all three points, so that the corner gets a proper miter join, which
        // two separate lines would not have.
        strokePolyline(context, {a, b, c});
    };
    const double arm = kBracketArm;
    bracket(FrameZone::cornerTL, {minX + arm, maxY}, {minX, maxY}, {minX, maxY - arm});
    bracket(FrameZone::cornerTR, {maxX - arm, maxY}, {maxX, maxY}, {maxX, maxY - arm});
    bracket(FrameZone::cornerBL, {minX, minY + arm}, {minX, minY}, {minX + arm, minY});
    bracket(FrameZone::cornerBR, {maxX - arm, minY}, {maxX, minY}, {maxX, minY + arm});

    context.setLineWidth(3);
    // Edges have no mark at rest, only this thicker line while highlighted. It leaves 12 pt free
    // at both ends for the brackets.
    switch (z) {
    case FrameZone::edgeBottom: strokePolyline(context, {{minX + arm, minY}, {maxX - arm, minY}}); break;
    case FrameZone::edgeRight: strokePolyline(context, {{maxX, minY + arm}, {maxX, maxY - arm}}); break;
    case FrameZone::edgeLeft: strokePolyline(context, {{minX, minY + arm}, {minX, maxY - arm}}); break;
    default: break;
    }
}

void drawPixelRulers(const OverlayView& view, const Rect& r, GraphicsContext& context) {
    const auto& store = view.settings();
    const Color color = frameColor(store);
    const double alpha = store.frameAlpha();
    // Ticks and labels are a little more opaque than the frame's own alpha, to stay readable when
    // it is faint. The cap matters from 0.8 up for ticks and from 0.7 for labels.
    const Color tickColor = color.withAlphaComponent(std::min(alpha + 0.2, 1.0));
    platform::TextAttributes label;
    label.font = platform::Font::monospacedDigitSystem(7);
    label.color = color.withAlphaComponent(std::min(alpha + 0.3, 1.0));
    context.setStrokeColor(tickColor);
    context.setFillColor(tickColor);
    context.setLineWidth(0.5);
    // The view's bounds limit the ticks, so a frame reaching far outside is not measured out in
    // full.
    for (const auto& t : pixelRulerTicks(r, view.bounds())) {
        strokePolyline(context, {t.from, t.to});
        if (t.label) context.drawText(*t.label, t.labelOrigin, label);
    }
}

}  // namespace nw
