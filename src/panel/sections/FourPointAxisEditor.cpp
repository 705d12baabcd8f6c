/*
 * Two number fields edit the lengths of the four-point tool's axes, while the stored points remain
 * the source of truth. An edit becomes a point position for the panel host, and the lengths are
 * then measured again from the stored points.
 */
#include "panel/sections/FourPointAxisEditor.h"

#include <QHBoxLayout>

#include "panel/controls/PanelNumberField.h"
#include "panel/main/PanelHost.h"

namespace nw {

using namespace vanishing_editor;

FourPointAxisEditor::FourPointAxisEditor(bool, const platform::UserDefaults& defaults, QWidget* parent)
    : QWidget(parent), defaults_(defaults) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    // The binding refers to the member itself, so refresh shows whatever loadFromStoredPoints put
    // there last.
    auto field = [this](const char* prefix, const char* help, std::int64_t& length, int axis) {
        IntDragField::Config c;
        c.value = {[&length] { return length; }, [&length](std::int64_t v) { length = v; }};
        c.range = {0, kDistanceLimit};
        c.prefix = prefix;
        c.onValueChanged = [this, axis](std::int64_t v, bool live) { applyDistance(axis, v, live); };
        auto* f = new IntDragField(std::move(c));
        f->setToolTip(help);
        return f;
    };
    hField_ = field("H", "Horizontal distance", hDist_, 1);
    vField_ = field("V", "Vertical distance", vDist_, 2);
    row->addWidget(hField_, 1);
    row->addWidget(vField_, 1);
    // Registered after both fields exist, because loadFromStoredPoints refreshes them through
    // their pointers.
    defaultsObserver_ = observeDefaults([this] { loadFromStoredPoints(); });
    loadFromStoredPoints();
}

void FourPointAxisEditor::applyDistance(int axis, std::int64_t distance, bool live) {
    const auto position =
        axisPointAtDistance(storedPoints(defaults_, PerspectiveToolType::FourPoint), axis, double(distance), tiltDeg_);
    // Without a position there is nothing to send to the host.
    if (!position) return;
    if (const auto& call = PanelHost::shared().setPerspectivePointPosition)
        call(PerspectiveToolType::FourPoint, axis, *position, live);
    // Read back even when the store changed nothing (no notification then).
    loadFromStoredPoints();
}

void FourPointAxisEditor::loadFromStoredPoints() {
    const auto m = fourPointMeasures(storedPoints(defaults_, PerspectiveToolType::FourPoint));
    // Too few points leave the last lengths standing, at first the 200 set in the header.
    if (!m) return;
    hDist_ = m->hDist;
    vDist_ = m->vDist;
    tiltDeg_ = m->tiltDeg;
    hField_->refresh();
    vField_->refresh();
}

}  // namespace nw
