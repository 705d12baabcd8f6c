/*
 * Draws an editable curve from points that a subclass supplies and turns mouse drags into writes
 * of those points. Painting and hit testing both ask unitPoints() afresh and map the result to the
 * view, so no point position is kept between events. A left press picks a point index, dragTo()
 * converts the pointer position and hands it to writePoint(), and the left release drops the index
 * and calls onPersist_. An event filter feeds presses from a surrounding widget into the same
 * handlers, so both routes end in the same grabbed_ index.
 */
#include "panel/sections/PointCurveCanvas.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include "panel/controls/PanelTokens.h"
#include "platform/ui/InkMarks.h"
#include "panel/controls/PanelPainting.h"
#include "panel/sections/CurveCanvasGrid.h"
#include "panel/sections/CurveCanvasRules.h"

namespace nw {

namespace cc = curve_canvas;
using platform::Point;

namespace {

// Hands a press that lands in a drag area overhanging the canvas, and the rest of its drag, to
// the canvas in the canvas's coordinates.
class OverhangPresses final : public QObject {
public:
    OverhangPresses(PointCurveCanvas& canvas, QObject* parent) : QObject(parent), canvas_(canvas) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* from = qobject_cast<QWidget*>(watched);
        if (!from) return false;
        auto* e = static_cast<QMouseEvent*>(event);
        const QPointF at = canvas_.mapFrom(from, e->position());
        // The press alone decides who owns a drag. Moves and releases are taken only while
        // forwarding_ is set, so a drag that began elsewhere on the watched widget stays with that
        // widget even when it crosses a point.
        if (type == QEvent::MouseButtonPress) {
            if (e->button() != Qt::LeftButton || !canvas_.grabsAt(at)) return false;
            forwarding_ = true;
        } else if (!forwarding_) {
            return false;
        }
        // The flag drops before the event is sent, but this release still goes through, because
        // the canvas needs it to end its drag. Releasing another button keeps the forwarding
        // alive.
        if (type == QEvent::MouseButtonRelease && e->button() == Qt::LeftButton) forwarding_ = false;
        // The event is rebuilt because its local position must be in canvas coordinates, while the
        // global position stays the same. It can live on the stack since sendEvent() delivers
        // before it returns.
        QMouseEvent mapped(type, at, e->globalPosition(), e->button(), e->buttons(), e->modifiers());
        QCoreApplication::sendEvent(&canvas_, &mapped);
        return true;
    }

private:
    PointCurveCanvas& canvas_;
    bool forwarding_ = false;
};

}  // namespace

PointCurveCanvas::PointCurveCanvas(SettingsStore& settings, QColor accent, std::function<void()> onPersist,
                                   QWidget* parent)
    : QWidget(parent), settings_(settings), accent_(accent), onPersist_(std::move(onPersist)) {
    setWindowDragBlocker(this);
    setMinimumHeight(40);
}

PointCurveCanvas::~PointCurveCanvas() {
    for (auto& remove : removers_) remove();
}

void PointCurveCanvas::redrawOn(std::function<void()> remover) { removers_.push_back(std::move(remover)); }

void PointCurveCanvas::paintArea(QPainter& p, const QPainterPath& top, QPointF left, QPointF right) {
    const double w = width(), h = height();
    // The outline starts at the bottom left corner, rises to the height of `left`, runs level to
    // that point, follows `top` and comes down the right edge. connectPath() joins `top` to the
    // current position with a line, so `top` has to run from left to right.
    QPainterPath area({0, h});
    area.lineTo(0, left.y());
    area.lineTo(left);
    area.connectPath(top);
    area.lineTo(w, right.y());
    area.lineTo(w, h);
    area.closeSubpath();
    QLinearGradient fill(0, 0, w, 0);
    // The area keeps the accent itself, which the greyed panel shows at the accent's lightness
    // with the power off: the light grey that the dots and markers take in the dark appearance
    // then would lift the area to them (they read at 1.8:1 on it).
    const QColor areaColour = qt(panelAccent());
    QColor from = areaColour, to = areaColour;
    from.setAlphaF(0.15);
    to.setAlphaF(0.25);
    fill.setColorAt(0, from);
    fill.setColorAt(1, to);
    p.fillPath(area, fill);
    QColor flat = areaColour;
    flat.setAlphaF(0.4);
    p.setPen(QPen(flat, 1.5));
    p.drawLine(QPointF(0, left.y()), left);
    p.drawLine(right, QPointF(w, right.y()));
}

void PointCurveCanvas::paintMarker(QPainter& p, std::size_t, QPointF at) {
    p.setPen(Qt::NoPen);
    p.setBrush(accent_);
    p.drawEllipse(at, cc::kPointRadius, cc::kPointRadius);
    p.setBrush(Qt::white);
    p.drawEllipse(at, 4, 4);
}

void PointCurveCanvas::paintEvent(QPaintEvent*) {
    // The accent as it is now: the canvas follows a change of appearance and the power switch.
    accent_ = panelAccentNow();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    platform::InkMarks::note(p, QRectF(rect()), platform::InkRole::glyph, "pressure curve");
    p.setClipRect(rect());
    CurveCanvasGrid::paint(p, QRectF(rect()), cc::kGridLines, cc::kGridLines);
    std::vector<QPointF> points;
    for (const auto& u : unitPoints()) {
        const Point v = cc::toView(u, canvasSize());
        points.emplace_back(v.x, v.y);
    }
    paintCurve(p, points);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // The curve gets the plain view positions, while a marker goes where markerCentre() puts
        // it. Markers are painted after the curve and in index order, so a later one covers an
        // earlier one.
        const Point m = cc::markerCentre({points[i].x(), points[i].y()}, canvasSize());
        paintMarker(p, i, QPointF(m.x, m.y));
    }
}

void PointCurveCanvas::dragTo(QPointF at) {
    // Moves without a grabbed point end here. So do drags on a canvas without width or height,
    // which gives no scale for unit coordinates.
    if (!grabbed_ || width() <= 0 || height() <= 0) return;
    writePoint(*grabbed_, cc::dragToPoint({at.x(), at.y()}, canvasSize()));
}

bool PointCurveCanvas::grabsAt(QPointF at) const {
    std::vector<Point> points;
    for (const auto& u : unitPoints()) points.push_back(cc::toView(u, canvasSize()));
    return cc::grabbedPoint(points, {at.x(), at.y()}).has_value();
}

void PointCurveCanvas::takeOverhangPresses(QWidget* around) {
    // The filter is a child of the canvas, so it goes when the canvas goes and its reference does
    // not outlive it. Qt drops a destroyed filter from the widget it watched.
    around->installEventFilter(new OverhangPresses(*this, this));
}

void PointCurveCanvas::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    std::vector<Point> points;
    for (const auto& u : unitPoints()) points.push_back(cc::toView(u, canvasSize()));
    // The index is chosen once per press and kept until release, so dragging across another point
    // does not switch to it. A press that hits nothing stores an empty value, which turns the
    // following moves and the release into no-ops.
    grabbed_ = cc::grabbedPoint(points, {e->position().x(), e->position().y()});
    dragTo(e->position());
}

void PointCurveCanvas::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) dragTo(e->position());
}

void PointCurveCanvas::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !grabbed_) return;
    // The grab is cleared before the callback runs, so code in onPersist_ that asks grabbed()
    // finds the drag already over.
    grabbed_.reset();
    if (onPersist_) onPersist_();
}

}  // namespace nw
