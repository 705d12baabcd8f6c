#pragma once
// Two small number rules the panel's geometry and controls share.
#include <cmath>

namespace nw::panel_math {

// Limits to 0 ... 1; a value that is not a number gives 0.
inline double clampUnit(double v) {
    if (!(v > 0)) return 0;
    return v > 1 ? 1 : v;
}

// Halves away from zero: 2.5 -> 3, -2.5 -> -3.
inline double roundHalfAwayFromZero(double v) { return std::round(v); }

}  // namespace nw::panel_math
