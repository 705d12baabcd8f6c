/*
 * Fits a line per axis through pairs of sent pen position and observed cursor position, and reads
 * the screen rectangle off it: the slope is its size, the intercept its origin.
 */
#include "hid/TabletDisplayCalibration.h"

#include <algorithm>
#include <cmath>

namespace nw {
namespace {

void addTo(TabletDisplayCalibration::Axis& a, double u, double s) {
    constexpr double d = TabletDisplayCalibration::decay;
    // Ageing comes before adding, so the newest pair weighs 1 and n levels off near 1 / (1 −
    // 0.998) = 500.
    a.n = d * a.n + 1;
    a.sx = d * a.sx + u;
    a.sy = d * a.sy + s;
    a.sxx = d * a.sxx + u * u;
    a.sxy = d * a.sxy + s * u;
}

}  // namespace

void TabletDisplayCalibration::add(double nx, double ny, platform::Point location) {
    if (!std::isfinite(nx) || !std::isfinite(ny) || !std::isfinite(location.x) || !std::isfinite(location.y)) return;
    addTo(x, nx, location.x);
    addTo(y, ny, location.y);
    ++sampleCount;
}

std::optional<TabletDisplayMapping> TabletDisplayCalibration::fittedMapping(const TabletDisplayMapping& r) const {
    if (sampleCount < minimumSamples || x.n < 2) return std::nullopt;
    const double mx = x.sx / x.n;
    const double vx = x.sxx / x.n - mx * mx;
    // Evenly spread positions reach 0.0004 only over about 7 % of the axis (0.07² / 12). The
    // negated comparison also turns NaN away.
    if (!(vx > minimumVariance)) return std::nullopt;
    if (y.n < 2) return std::nullopt;
    const double my = y.sx / y.n;
    const double vy = y.sxx / y.n - my * my;
    if (!(vy > minimumVariance)) return std::nullopt;
    const double kx = (x.sxy / x.n - mx * x.sy / x.n) / vx;
    if (!(kx > 0.5 * r.size.width && kx < 2 * r.size.width)) return std::nullopt;
    const double ky = (y.sxy / y.n - my * y.sy / y.n) / vy;
    if (!(ky > 0.5 * r.size.height && ky < 2 * r.size.height)) return std::nullopt;
    const double ax = x.sy / x.n - mx * kx;
    if (!(std::abs(ax - r.origin.x) < r.size.width)) return std::nullopt;
    const double ay = y.sy / y.n - my * ky;
    if (!(std::abs(ay - r.origin.y) < r.size.height)) return std::nullopt;
    // The floor of 1 matters only for a reference under 2 points wide or high.
    return TabletDisplayMapping{{ax, ay}, {std::max(kx, 1.0), std::max(ky, 1.0)}};
}

}  // namespace nw
