/*
 * Keeps one circle in screen coordinates and has each registered view redraw when it changes;
 * every view then converts the centre to its own coordinates and paints its part.
 */
#include "legacy/PullRadiusMark.h"

#include <algorithm>

#include "overlay/OverlayView.h"
#include "platform/ui/GraphicsContext.h"
#include "platform/ui/View.h"

namespace nw {

using platform::Point;
using platform::Rect;

void PullRadiusMark::addView(const std::shared_ptr<platform::View>& view) {
    if (view) views_.push_back(view);
}

void PullRadiusMark::show(Point centreOnScreen, double radius) {
    // An empty centre equals no point, so showing the same circle again after hide still redraws.
    if (centre_ == centreOnScreen && radius_ == radius) return;
    centre_ = centreOnScreen;
    radius_ = std::max(radius, 0.0);
    redisplay();
}

void PullRadiusMark::hide() {
    if (!centre_) return;
    centre_.reset();
    redisplay();
}

void PullRadiusMark::redisplay() {
    // Views are held weakly, and those already gone are skipped.
    for (const auto& weak : views_)
        if (auto view = weak.lock()) view->setNeedsDisplay();
}

void PullRadiusMark::drawIn(const platform::View& view) const {
    auto* context = platform::GraphicsContext::current();
    if (!centre_ || !context || !view.window()) return;
    const Point c = view.convertPointFromScreen(*centre_);
    // Centre (50, 30) with radius 20 gives origin (30, 10) and side 40.
    const Rect circle{c.x - radius_, c.y - radius_, radius_ * 2, radius_ * 2};
    context->setFillColor(OverlayView::menuIndicatorFillColor());
    context->fillEllipse(circle);
    context->setStrokeColor(OverlayView::menuIndicatorStrokeColor());
    context->setLineWidth(1.0);
    context->strokeEllipse(circle);
}

}  // namespace nw
