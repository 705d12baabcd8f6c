#include "overlay/FormRuler.h"

#include "overlay/GuideRules.h"
#include "overlay/OverlayView.h"

namespace nw {

using platform::Event;
using platform::Point;

void FormRuler::hover(OverlayView&, Point) {}
void FormRuler::mouseDown(OverlayView&, Event&, std::int64_t) {}
void FormRuler::mouseDragged(OverlayView&, Event&, platform::EventFlags) {}
void FormRuler::mouseUp(OverlayView&, const guides::EventRewrite&, Point) {}
void FormRuler::draw(OverlayView&) {}

}  // namespace nw
