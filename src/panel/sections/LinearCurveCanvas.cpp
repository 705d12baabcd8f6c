/*
 * Paints two stored breakpoints as a dotted straight line over a filled area; an edit only writes
 * the settings store, whose observer then asks for the repaint.
 */
#include "panel/sections/LinearCurveCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include "panel/controls/PanelPainting.h"
#include "panel/sections/CurveCanvasRules.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace cc = curve_canvas;

LinearCurveCanvas::LinearCurveCanvas(SettingsStore& settings, QColor accent, std::function<void()> onPersist,
                                     QWidget* parent)
    : PointCurveCanvas(settings, accent, std::move(onPersist), parent) {
    auto& property = settings.linearMapBreakPointsProperty();
    const auto token = property.observe([this](const auto&, const auto&) { update(); });
    // The observer captures `this`, so it must not outlive the canvas; its removal is handed over
    // together with the token it needs.
    redrawOn([&property, token] { property.removeObserver(token); });
}

std::vector<platform::Point> LinearCurveCanvas::unitPoints() const {
    const auto points = cc::linearPoints(settings_.linearMapBreakPointsProperty().peek());
    return {points[0], points[1]};
}

void LinearCurveCanvas::updateBreakpoint(std::size_t index, double x, double y) {
    if (auto list = cc::movedPoint<Breakpoint>(settings_.linearMapBreakPointsProperty().peek(), cc::kLinearDefaults,
                                               index, {x, y}))
        settings_.setLinearMapBreakPoints(std::move(*list));
}

void LinearCurveCanvas::paintCurve(QPainter& p, const std::vector<QPointF>& pts) {
    const QPointF a = pts[0], b = pts[1];
    // The stored points may have crossed: with a.x = 80 and b.x = 20, b becomes the left end, so
    // the area's outline still runs left to right.
    const bool aLeft = a.x() <= b.x();
    const QPointF left = aLeft ? a : b, right = aLeft ? b : a;
    QPainterPath top(left);
    top.lineTo(right);
    paintArea(p, top, left, right);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    // Dividing by the count less one puts the first dot on a and the last on b; the cast keeps the
    // fraction from truncating to 0.
    for (int i = 0; i < cc::kDotCount; ++i) p.drawEllipse(a + (b - a) * (double(i) / (cc::kDotCount - 1)), 1.5, 1.5);
    // The middle dot, away from the markers, against the card and the area under the curve.
    const QPointF middle = a + (b - a) * (double(cc::kDotCount / 2) / (cc::kDotCount - 1));
    // The 5 x 5 box leaves 1 unit around the dot's 1.5 radius.
    notePanelShape(p, QRectF(middle - QPointF(2.5, 2.5), QSizeF(5, 5)), "linear curve's dot");
}

}  // namespace nw
