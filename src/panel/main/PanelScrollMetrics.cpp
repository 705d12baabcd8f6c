#include "panel/main/PanelScrollMetrics.h"

#include <algorithm>
#include <cmath>

#include "panel/controls/PanelMath.h"

namespace nw::panel_scrollbar {

using panel_math::clampUnit;

double thumbHeight(const PanelScrollMetrics& m, double trackHeight) {
    const double visibleFraction = std::min(1.0, m.viewportHeight / std::max(m.contentHeight, 1.0));
    return std::max(kMinimumThumbHeight, trackHeight * visibleFraction);
}

double maxOffset(const PanelScrollMetrics& m) { return std::max(1.0, m.contentHeight - m.viewportHeight); }

double thumbOffset(const PanelScrollMetrics& m, double trackHeight) {
    return (trackHeight - thumbHeight(m, trackHeight)) * clampUnit(m.offsetY / maxOffset(m));
}

double offsetForPointer(const PanelScrollMetrics& m, double trackHeight, double y) {
    const double thumb = thumbHeight(m, trackHeight);
    const double usable = std::max(1.0, trackHeight - thumb);
    return clampUnit((y - thumb / 2) / usable) * maxOffset(m);
}

}  // namespace nw::panel_scrollbar
