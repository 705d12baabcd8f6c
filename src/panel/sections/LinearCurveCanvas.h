#pragma once
// The linear pressure-curve editor: two points joined by a straight line, flat before the left
// and after the right one. Edits `SettingsStore.linearMapBreakPoints`.
#include "panel/sections/PointCurveCanvas.h"

namespace nw {

class LinearCurveCanvas final : public PointCurveCanvas {
public:
    LinearCurveCanvas(SettingsStore& settings, QColor accentColor, std::function<void()> onPersist,
                      QWidget* parent = nullptr);
    std::vector<platform::Point> unitPoints() const override;
    // Replaces element `index` of the stored list (the two defaults when none is stored) by a new
    // point; writes nothing when the list has no such element.
    void updateBreakpoint(std::size_t index, double x, double y);

protected:
    void writePoint(std::size_t index, platform::Point unit) override { updateBreakpoint(index, unit.x, unit.y); }
    void paintCurve(QPainter& painter, const std::vector<QPointF>& points) override;
};

}  // namespace nw
