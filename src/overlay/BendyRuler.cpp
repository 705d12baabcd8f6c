#include "overlay/BendyRuler.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"

namespace nw {

using platform::Event;
using platform::Point;

void BendyRuler::hover(OverlayView&, Point) {}
void BendyRuler::mouseDown(OverlayView&, Event&, std::int64_t, bool&) {}
void BendyRuler::mouseDragged(OverlayView&, Event&, platform::EventFlags) {}
void BendyRuler::mouseUp(OverlayView&, Event&) {}
void BendyRuler::draw(OverlayView&) const {}

void BendyRuler::restore(OverlayView& view, const RulerPointList& points,
                         const std::optional<std::vector<Point>>& handlebarList) {
    if (points.size() < 2 || !points[0] || !points[1]) return;
    ends = {points[0], points[1]};
    guides::setState(ends[0], RulerPoint::State::Locked);
    guides::setState(ends[1], RulerPoint::State::Locked);
    const Point a = ends[0]->position, b = ends[1]->position;
    if (handlebarList && handlebarList->size() >= 2)
        handlebars = {(*handlebarList)[0], (*handlebarList)[1]};
    else
        handlebars = {(b - a) * 0.33, (a - b) * 0.33};
    view.requestRedraw();
}

void BendyRuler::reset() {
    ends = {};
    handlebars = {};
    endGrips = {};
    controlPoints = {};
    curveCopy.reset();
    tangentExtensions = {};
    editMode = EditMode::none;
    moving = false;
    moveOffset.reset();
    strokeFree = strokeAttached = false;
    lastT.reset();
    samples.clear();
}

void BendyRuler::save(OverlayView&) {}

}  // namespace nw
