#pragma once
// What the linear and the Bézier pressure-curve editors share: the grid, the point markers with
// their 32 pt square drag areas (the last drawn wins where they overlap), the drag that moves the
// grabbed point under the pointer while keeping it 6 pt inside the canvas, and the write timing:
// every drag change writes the curve into the settings at once, the end of the drag calls
// `onPersist` once (a click is a drag of one change). The editors redraw whenever their curve
// changes in the settings and hold no copy of it.
#include <QColor>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Geometry.h"

namespace nw {

class SettingsStore;

class PointCurveCanvas : public QWidget {
public:
    PointCurveCanvas(SettingsStore& settings, QColor accentColor, std::function<void()> onPersist,
                     QWidget* parent = nullptr);
    ~PointCurveCanvas() override;

    // The points as drawn, bottom first, in unit coordinates.
    virtual std::vector<platform::Point> unitPoints() const = 0;
    // The point being dragged, if any.
    std::optional<std::size_t> grabbed() const { return grabbed_; }
    // Whether a press at `at` (canvas coordinates) lands in a point's drag area.
    bool grabsAt(QPointF at) const;
    // The drag areas reach past the canvas's edges: presses on `around` (a widget the canvas lies
    // in) that land in one go to the canvas, and so does the rest of that drag.
    void takeOverhangPresses(QWidget* around);

protected:
    // Writes point `index` (drawing order) at the unit point.
    virtual void writePoint(std::size_t index, platform::Point unit) = 0;
    // Draws the curve under the markers; `points` are the view positions of unitPoints().
    virtual void paintCurve(QPainter& painter, const std::vector<QPointF>& points) = 0;
    virtual void paintMarker(QPainter& painter, std::size_t index, QPointF at);
    // Redraw whenever one of the curve's properties changes.
    void redrawOn(std::function<void()> remover);
    void paintArea(QPainter& painter, const QPainterPath& top, QPointF left, QPointF right);

    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

    SettingsStore& settings_;
    QColor accent_;

private:
    platform::Size canvasSize() const { return {double(width()), double(height())}; }
    void dragTo(QPointF at);
    std::function<void()> onPersist_;
    std::optional<std::size_t> grabbed_;
    std::vector<std::function<void()>> removers_;
};

}  // namespace nw
