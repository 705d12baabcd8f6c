#pragma once
// Pure functions behind the pressure curves and the modulation signals. The curves are turned into
// small tables when the settings are synchronised, so mapping one sample is a clamp and one or two
// table reads. Nothing here has state or takes a lock.
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "settings/Breakpoint.h"
#include "settings/DrawCurveValues.h"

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
    friend bool operator==(const LinearConfig&, const LinearConfig&) = default;
};

// Mapped pressure for the inputs j / 255, j = 0...255, each within 0...1.
struct BezierLUT {
    static constexpr int size = 256;
    std::array<double, size> table{};
};

// Reads the coordinates of the first two break points only.
LinearConfig linearConfig(const BreakpointList& points);
// Inverse of the cubic's x over y, sampled at 2049 parameters, read from the curve's left end.
BezierLUT bezierLUT(CurvePoint start, CurvePoint end, CurvePoint control1, CurvePoint control2);
// The hand-drawn curve's repairs and resampling live with the stored settings, which keep the
// curve at a fixed number of values.
using DrawCurve::DrawConfig;
using DrawCurve::cleanedDrawValues;
using DrawCurve::resampledDrawValues;

double lookupBezier(const BezierLUT& lut, double pressure);
double lookupDraw(const DrawConfig& config, double pressure);

// Building blocks of the signals (and of the chain's stroke seeds).
inline constexpr std::uint64_t goldenGamma = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t splitMix64(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}
// The top 53 bits as a double in -1...1 (-1 included, 1 excluded).
constexpr double unitValue(std::uint64_t w) { return static_cast<double>(w >> 11) * 0x1p-53 * 2 - 1; }

// Smooth noise in -1...1 through a new lattice value every `period` samples (smoothstep between
// neighbouring lattice values). Defined here so that a constant period folds into the caller.
inline double valueNoise(std::uint64_t seed, std::int64_t index, std::int64_t period) {
    constexpr std::uint64_t latticeStep = 0x100000001B3ULL;  // the 64-bit FNV prime
    const std::int64_t p = period >= 2 ? period : 1;
    const std::int64_t k = index / p;
    const std::int64_t r = index - k * p;
    const auto lattice = [seed](std::int64_t j) {
        return unitValue(splitMix64(seed + goldenGamma + static_cast<std::uint64_t>(j) * latticeStep));
    };
    const double f = static_cast<double>(r) / static_cast<double>(p);
    const double w = std::pow(f, 2.0) * (3 - 2 * f);
    const double a = lattice(k);
    const double b = lattice(k + 1);
    return a + (b - a) * w;
}

// An independent value in -1...1 for every sample: the (index + 1)-th output of a SplitMix64
// generator started from the seed.
inline double grainValue(std::uint64_t seed, std::int64_t index) {
    return unitValue(splitMix64(seed + (static_cast<std::uint64_t>(index) + 1) * goldenGamma));
}

}  // namespace nw::PressureMappingKernel
