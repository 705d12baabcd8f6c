#pragma once
// Small numeric helpers of the filters. The bounds are NaN-safe: std::min/std::max pass a NaN
// through or not depending on the argument order, these never do.
#include <cmath>

namespace nw {

// max(v, lo); a NaN gives lo.
constexpr double atLeast(double v, double lo) { return v >= lo ? v : lo; }
// min(v, hi); a NaN gives hi.
constexpr double atMost(double v, double hi) { return v <= hi ? v : hi; }
// min(max(v, lo), hi); a NaN gives lo.
constexpr double clamped(double v, double lo, double hi) { return atMost(atLeast(v, lo), hi); }

inline constexpr double kTwoPi = 6.283185307179586;

// Smoothing factor of a first-order low-pass with cutoff f (Hz) at time step dt (s):
// 1 / (1 + tau / dt) with tau = 1 / (2 pi f).
// Split in two so that a fixed cutoff's time constant tau = 1 / (2 pi f) can be worked out once.
inline double timeConstant(double cutoff) { return 1.0 / (cutoff * kTwoPi); }
inline double smoothingFactorForTimeConstant(double tau, double dt) { return 1.0 / (tau / dt + 1.0); }
inline double smoothingFactor(double cutoff, double dt) { return smoothingFactorForTimeConstant(timeConstant(cutoff), dt); }

// Length of (dx, dy).
inline double length(double dx, double dy) { return std::sqrt(dx * dx + dy * dy); }

}  // namespace nw
