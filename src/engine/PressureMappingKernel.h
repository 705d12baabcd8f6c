#pragma once
// Pure functions behind the pressure curves and the modulation signals. The curves are turned into
// small tables when the settings are synchronised, so mapping one sample is a clamp and one or two
// table reads. Nothing here has state or takes a lock.
#include <array>
#include <cstdint>
#include <vector>

#include "settings/Breakpoint.h"

namespace nw::PressureMappingKernel {

struct CurvePoint {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const CurvePoint&, const CurvePoint&) = default;
};

// Straight line between two break points.
struct LinearConfig {
    CurvePoint minPoint{0, 0};  // the break point with the smaller x
    CurvePoint maxPoint{1, 1};
    double coefficient = 1.0;   // slope, 1 when the two x (nearly) coincide
};

// Mapped pressure for the inputs j / 255, j = 0...255, each within 0...1.
struct BezierLUT {
    static constexpr int size = 256;
    std::array<double, size> table{};
};

// Repaired hand-drawn values, equally spaced over input 0...1, each within 0...1.
struct DrawConfig {
    std::vector<double> values;
    int count = 0;
};

// Reads the coordinates of the first two break points only.
LinearConfig linearConfig(const BreakpointList& points);
// Inverse of the cubic's x over y, sampled at 2049 parameters.
BezierLUT bezierLUT(CurvePoint start, CurvePoint end, CurvePoint control1, CurvePoint control2);
// Negative values mark samples that were not drawn; they are filled from their drawn neighbours.
DrawConfig cleanedDrawValues(const std::vector<double>& values);
// Linear resampling to `count` values; the list comes back unchanged when that cannot or need not
// be done.
std::vector<double> resampledDrawValues(const std::vector<double>& values, int count);

double lookupBezier(const BezierLUT& lut, double pressure);
double lookupDraw(const DrawConfig& config, double pressure);

// Smooth noise in -1...1 through a new lattice value every `period` samples.
double valueNoise(std::uint64_t seed, std::int64_t index, std::int64_t period);
// An independent value in -1...1 for every sample.
double grainValue(std::uint64_t seed, std::int64_t index);

// Building blocks of the signals (and of the chain's stroke seeds).
inline constexpr std::uint64_t goldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t splitMix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
// The top 53 bits as a double in -1...1 (-1 included, 1 excluded).
constexpr double unitValue(std::uint64_t w) { return static_cast<double>(w >> 11) * 0x1p-53 * 2 - 1; }

}  // namespace nw::PressureMappingKernel
