#pragma once
// The three French-curve templates of the Form ruler as closed contours in template units: x spans
// -0.5 ... 0.5 and the y range is symmetric about 0, so the long axis is the x axis. The outer
// contour comes first, then a cut-out where the curve has one; the last two points of each contour
// repeat its first. The points are read from data files compiled into the program.
#include <vector>

#include "platform/Geometry.h"
#include "settings/ToolTypes.h"

namespace nw {

using FormContour = std::vector<platform::Point>;

const std::vector<FormContour>& formTemplate(BurmesterForm form);
// The smallest rectangle holding every point of the form; zero when a bound is not finite.
platform::Rect formTemplateBounds(BurmesterForm form);

}  // namespace nw
