/*
 * Connects the stored end points and handles to the shared point editor. Changes to either setting
 * request a repaint, unitPoints() supplies the four points, and writePoint() sends a moved point
 * back to the list it came from. The setters trigger no painting here directly; the observers do
 * that.
 */
#include "panel/sections/BezierCurveCanvas.h"

#include <QPainter>
#include <QPainterPath>

#include "panel/controls/PanelPainting.h"
#include "panel/sections/CurveCanvasRules.h"
#include "settings/SettingsStore.h"

namespace nw {

namespace cc = curve_canvas;

BezierCurveCanvas::BezierCurveCanvas(SettingsStore& settings, QColor accent, std::function<void()> onPersist,
                                     QWidget* parent)
    : PointCurveCanvas(settings, accent, std::move(onPersist), parent) {
    auto& ends = settings.bezierMapBreakPointsProperty();
    const auto endsToken = ends.observe([this](const auto&, const auto&) { update(); });
    // The closure refers to the property itself, not to the local name, so it stays usable after
    // the constructor as long as the settings live.
    redrawOn([&ends, endsToken] { ends.removeObserver(endsToken); });
    auto& handles = settings.bezierMapHandlesProperty();
    const auto handlesToken = handles.observe([this](const auto&, const auto&) { update(); });
    redrawOn([&handles, handlesToken] { handles.removeObserver(handlesToken); });
}

std::vector<platform::Point> BezierCurveCanvas::unitPoints() const {
    // The order P0, P1, H0, H1 must match writePoint(), paintCurve() and paintMarker(), which tell
    // the points apart by index.
    const auto p = cc::bezierPoints(settings_.bezierMapBreakPointsProperty().peek(),
                                    settings_.bezierMapHandlesProperty().peek());
    return {p.begin(), p.end()};
}

void BezierCurveCanvas::updateBreakpoint(std::size_t index, double x, double y) {
    // With nothing stored, moving point 0 to (0.2, 0.3) stores that point together with the
    // default (0.95, 0.95). An index past the end of a stored list writes nothing.
    if (auto list = cc::movedPoint<Breakpoint>(settings_.bezierMapBreakPointsProperty().peek(), cc::kLinearDefaults,
                                               index, {x, y}))
        settings_.setBezierMapBreakPoints(std::move(*list));
}

void BezierCurveCanvas::updateHandle(std::size_t index, double x, double y) {
    if (auto list =
            cc::movedPoint<Handle>(settings_.bezierMapHandlesProperty().peek(), cc::kHandleDefaults, index, {x, y}))
        settings_.setBezierMapHandles(std::move(*list));
}

void BezierCurveCanvas::writePoint(std::size_t index, platform::Point unit) {
    // Indices 2 and 3 become handles 0 and 1.
    if (index < 2) updateBreakpoint(index, unit.x, unit.y);
    else updateHandle(index - 2, unit.x, unit.y);
}

void BezierCurveCanvas::paintCurve(QPainter& p, const std::vector<QPointF>& pts) {
    const QPointF p0 = pts[0], p1 = pts[1], h0 = pts[2], h1 = pts[3];
    // The end points can be dragged past each other. The area needs its ends from left to right,
    // so the handles are swapped along with them; the same curve is then traced in reverse.
    const bool firstLeft = p0.x() <= p1.x();
    const QPointF left = firstLeft ? p0 : p1, right = firstLeft ? p1 : p0;
    const QPointF cLeft = firstLeft ? h0 : h1, cRight = firstLeft ? h1 : h0;
    QPainterPath top(left);
    top.cubicTo(cLeft, cRight, right);
    paintArea(p, top, left, right);
    QColor arm = accent_;
    arm.setAlphaF(0.3);
    p.setPen(QPen(arm, 1));
    p.drawLine(p0, h0);
    p.drawLine(p1, h1);
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    for (int i = 0; i < cc::kDotCount; ++i) {
        // With 19 dots t runs from 0 to 1 in steps of 1/18, and dot 9 sits at t = 0.5.
        const double t = double(i) / (cc::kDotCount - 1);
        const auto b = cc::bezierAt({p0.x(), p0.y()}, {h0.x(), h0.y()}, {h1.x(), h1.y()}, {p1.x(), p1.y()}, t);
        p.drawEllipse(QPointF(b.x, b.y), 1.5, 1.5);
        // The middle dot, away from the markers, against the card and the area under the curve.
        if (i == cc::kDotCount / 2) notePanelShape(p, QRectF(b.x - 2.5, b.y - 2.5, 5, 5), "Bézier curve's dot");
    }
}

void BezierCurveCanvas::paintMarker(QPainter& p, std::size_t index, QPointF at) {
    if (index < 2) {
        PointCurveCanvas::paintMarker(p, index, at);
        return;
    }
    // The fill comes first and the accent ring over it, so the curve and arm beneath do not show
    // through the handle.
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(at, cc::kHandleRadius, cc::kHandleRadius);
    p.setPen(QPen(accent_, 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, cc::kHandleRadius, cc::kHandleRadius);
}

}  // namespace nw
