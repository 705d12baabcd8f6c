#include "panel/sections/FourPointTiltField.h"

#include <QHBoxLayout>

#include "panel/controls/PanelNumberField.h"
#include "panel/main/PanelHost.h"

namespace nw {

using namespace vanishing_editor;

FourPointTiltField::FourPointTiltField(double tiltDeg, std::int64_t hDist, const platform::UserDefaults& defaults,
                                       QWidget* parent)
    : QWidget(parent), defaults_(defaults), tiltDeg_(tiltDeg), hDist_(hDist) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    IntDragField::Config c;
    c.value = {[this] { return roundedWhole(tiltDeg_); }, [this](std::int64_t v) { tiltDeg_ = double(v); }};
    c.range = {-kTiltLimit, kTiltLimit};
    c.prefix = "T";
    c.onValueChanged = [this](std::int64_t v, bool) { applyTilt(v); };
    field_ = new IntDragField(std::move(c));
    field_->setToolTip("Tilt");
    row->addWidget(field_, 1);
    defaultsObserver_ = observeDefaults([this] { loadFromStoredPoints(); });
    loadFromStoredPoints();
}

void FourPointTiltField::applyTilt(std::int64_t tilt) {
    const RulerPointList points = storedPoints(defaults_, PerspectiveToolType::FourPoint);
    if (points.size() < 3 || !points[0] || !hostedOverlayView()) return;
    const platform::Point c = points[0]->position;
    const platform::Point d = horizontalAxisDirection(double(tilt));
    // Put down where it was typed or dragged to: the axis point is not being carried.
    if (const auto& call = PanelHost::shared().setPerspectivePointPosition)
        call(PerspectiveToolType::FourPoint, 1, {c.x + double(hDist_) * d.x, c.y + double(hDist_) * d.y}, false);
    // A store equal to the last one is no change and brings no notification: read back anyway, so
    // the field shows the tilt of the axis as stored (-90 reads 90).
    loadFromStoredPoints();
}

void FourPointTiltField::loadFromStoredPoints() {
    const auto m = fourPointMeasures(storedPoints(defaults_, PerspectiveToolType::FourPoint));
    if (!m) return;
    hDist_ = m->hDist;
    tiltDeg_ = m->tiltDeg;
    field_->refresh();
}

}  // namespace nw
