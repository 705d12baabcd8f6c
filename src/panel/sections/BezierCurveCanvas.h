#pragma once
// The Bézier pressure-curve editor: a cubic curve between two end points, each with a control
// handle, all four dragged freely. Edits `SettingsStore.bezierMapBreakPoints` (the end points) and
// `SettingsStore.bezierMapHandles`, each list on its own. Points in drawing order: P0, P1, H0, H1,
// so a press where areas overlap grabs H1 before H0 before P1 before P0.
#include "panel/sections/PointCurveCanvas.h"

namespace nw {

class BezierCurveCanvas final : public PointCurveCanvas {
public:
    BezierCurveCanvas(SettingsStore& settings, QColor accentColor, std::function<void()> onPersist,
                      QWidget* parent = nullptr);
    std::vector<platform::Point> unitPoints() const override;
    void updateBreakpoint(std::size_t index, double x, double y);
    void updateHandle(std::size_t index, double x, double y);

protected:
    void writePoint(std::size_t index, platform::Point unit) override;
    void paintCurve(QPainter& painter, const std::vector<QPointF>& points) override;
    void paintMarker(QPainter& painter, std::size_t index, QPointF at) override;
};

}  // namespace nw
