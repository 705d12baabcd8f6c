#pragma once
// The hand-drawn pressure curve's values: the store keeps the curve at a fixed number of values,
// each within 0...1 or negative where nothing was drawn; the engine maps pressures through the
// repaired list.
#include <vector>

namespace nw::DrawCurve {

// Repaired hand-drawn values, equally spaced over input 0...1, each within 0...1.
struct DrawConfig {
    std::vector<double> values;
    int count = 0;
    friend bool operator==(const DrawConfig&, const DrawConfig&) = default;
};

// Negative values mark samples that were not drawn; they are filled from their drawn neighbours.
DrawConfig cleanedDrawValues(const std::vector<double>& values);
// Linear resampling to `count` values; the list comes back unchanged when that cannot or need not
// be done.
std::vector<double> resampledDrawValues(const std::vector<double>& values, int count);

}  // namespace nw::DrawCurve
