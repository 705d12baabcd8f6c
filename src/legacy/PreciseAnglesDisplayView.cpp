/*
 * Draws the preview in three layers: the box, one line per visible angle, and the centre circle
 * over the point where the lines cross. draw works out the centre once and hands it to both lines
 * and circle, so they share the same pixel-aligned point. The angle list is read afresh at each
 * draw, and entries without a usable direction are skipped. Each drawing step returns quietly when
 * there is no current graphics context.
 */
#include "legacy/PreciseAnglesDisplayView.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "legacy/LegacyColors.h"
#include "platform/ui/BezierPath.h"
#include "platform/ui/GraphicsContext.h"

namespace nw {

using platform::BezierPath;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {
constexpr double kPreciseAnglesDisplayViewCornerRadius = 4;     // points, box and clip
constexpr double kPreciseAnglesDisplayViewInset = 3;            // points
constexpr double kCenterDiameter = 8;   // points
constexpr double kDisabledAlpha = 0.3;
}  // namespace

PreciseAnglesDisplayView::PreciseAnglesDisplayView(const Rect& frame) : View(frame) {
    // Six separate objects, so that changing one angle leaves the others alone.
    for (int i = 0; i < 6; ++i) angles.push_back(std::make_shared<Angle>());
}

Rect PreciseAnglesDisplayView::angleRect() const { return bounds().insetBy(kPreciseAnglesDisplayViewInset, kPreciseAnglesDisplayViewInset).integral(); }

Point PreciseAnglesDisplayView::angleCentre() const {
    const Rect r = angleRect();
    const Point c{r.midX(), r.midY()};
    auto* g = GraphicsContext::current();
    // Without a context there is no pixel grid to align to, and the plain midpoint is returned.
    return g ? g->pixelAligned(c, lineWidth) : c;
}

void PreciseAnglesDisplayView::draw(const Rect& dirtyRect) {
    View::draw(dirtyRect);
    drawBackground();
    const Point c = angleCentre();
    drawAngles(c, angleRect());
    drawCenterPoint(c);
}

void PreciseAnglesDisplayView::drawBackground() {
    auto* g = GraphicsContext::current();
    if (!g) return;
    const auto shape = BezierPath::withRoundedRect(bounds(), kPreciseAnglesDisplayViewCornerRadius, kPreciseAnglesDisplayViewCornerRadius);
    g->setFillColor(legacyColor(legacy_color::pressureMapBackground));
    g->fillPath(shape);
    g->setLineWidth(1);
    g->setStrokeColor(legacyColor(legacy_color::pressureMapInline));
    g->strokePath(shape);
}

void PreciseAnglesDisplayView::drawAngles(Point c, const Rect& r) {
    auto* g = GraphicsContext::current();
    if (!g) return;
    // The clip set next holds for the lines only; restoring the state at the end lifts it before
    // the circle is drawn. The loop must therefore not return early.
    g->saveGraphicsState();
    g->clipToPath(BezierPath::withRoundedRect(r, kPreciseAnglesDisplayViewCornerRadius, kPreciseAnglesDisplayViewCornerRadius));
    // Used as the reach to each side of the centre. The longer side exceeds half the diagonal, so
    // a line crosses the whole box at any angle and the clip trims the rest: 94 x 54 has a half
    // diagonal of about 54, and the reach is 94.
    const double length = std::max(r.size.width, r.size.height);
    const auto line = legacyColor(legacy_color::pressureMapHandleInner);
    for (const auto& angle : angles) {
        if (!angle || !angle->theta || !std::isfinite(*angle->theta)) continue;
        platform::Color color = line;
        switch (angle->state) {
        // Goes on to the next angle of the loop, so nothing is drawn for this one.
        case GridRulersAngleState::None: continue;
        case GridRulersAngleState::Enabled: break;
        case GridRulersAngleState::Disabled: color = line.withAlphaComponent(kDisabledAlpha); break;
        case GridRulersAngleState::Editing: color = valueBlue(); break;
        }
        // Sine gives x and cosine gives y because angles count from the vertical: 0 points along
        // +y, 90 along +x. The second end lies 180 degrees on, so 30 and 210 draw the same line.
        const double a = *angle->theta * std::numbers::pi / 180;
        const double b = (*angle->theta + 180) * std::numbers::pi / 180;
        BezierPath path;
        path.moveTo(Point{c.x + length * std::sin(b), c.y + length * std::cos(b)});
        path.lineTo(Point{c.x + length * std::sin(a), c.y + length * std::cos(a)});
        g->setLineWidth(lineWidth);
        g->setStrokeColor(color);
        g->strokePath(path);
    }
    g->restoreGraphicsState();
}

void PreciseAnglesDisplayView::drawCenterPoint(Point c) {
    auto* g = GraphicsContext::current();
    if (!g) return;
    // The fill hides the crossing lines, so it comes before the outline. Around a centre of (50,
    // 30) the oval's rectangle is (46, 26, 8, 8), and the outline, 2 wide, reaches one point
    // beyond it.
    const auto oval = BezierPath::withOval(Rect{c.x - kCenterDiameter / 2, c.y - kCenterDiameter / 2, kCenterDiameter, kCenterDiameter});
    g->setFillColor(legacyColor(legacy_color::pressureMapBackground));
    g->fillPath(oval);
    g->setLineWidth(2);
    g->setStrokeColor(legacyColor(legacy_color::pressureMapHandleInner));
    g->strokePath(oval);
}

}  // namespace nw
