#include "overlay/IndicatorLines.h"

#include "overlay/OverlayView.h"

namespace nw {

void IndicatorLines::drawPositionPullLine(OverlayView&) const {}
void IndicatorLines::drawPositionAverageLine(OverlayView&) const {}
void IndicatorLines::drawPositionPullAndAverageLines(OverlayView&) const {}
void IndicatorLines::drawSpringAndAverage(OverlayView&) const {}
void IndicatorLines::drawSpring(OverlayView&) const {}

}  // namespace nw
