#include "engine/PressureMappingKernel.h"

#include <cmath>
#include <utility>

#include "engine/FilterMath.h"

namespace nw::PressureMappingKernel {

namespace {
// Linear interpolation over equally spaced values for a pressure already within 0...1.
double interpolate(const double* values, int count, double q) {
    const double position = (count - 1) * q;
    const int i = static_cast<int>(position);
    const int k = i + 1 < count ? i + 1 : count - 1;
    return values[i] + (values[k] - values[i]) * (position - i);
}
}  // namespace

LinearConfig linearConfig(const BreakpointList& points) {
    LinearConfig c;
    if (points.size() < 2 || !points[0] || !points[1]) return c;
    const platform::Point a = points[0]->coordinate;
    const platform::Point b = points[1]->coordinate;
    if (a.x <= b.x) {
        c.minPoint = {a.x, a.y};
        c.maxPoint = {b.x, b.y};
    } else {
        c.minPoint = {b.x, b.y};
        c.maxPoint = {a.x, a.y};
    }
    const double dx = c.maxPoint.x - c.minPoint.x;
    c.coefficient = dx > 1e-10 ? (c.maxPoint.y - c.minPoint.y) / dx : 1.0;
    return c;
}

BezierLUT bezierLUT(CurvePoint p0, CurvePoint p3, CurvePoint p1, CurvePoint p2) {
    // An end point dragged past the other one leaves the same curve, run from right to left: it is
    // read from its left end (the start when both lie at the same x), as the editors draw it.
    // Read from the start it would run against x from its first sample and map every pressure
    // left of the start to the start's height.
    if (p0.x > p3.x) {
        std::swap(p0, p3);
        std::swap(p1, p2);
    }
    constexpr int samples = 2049;
    std::vector<double> xs(samples), ys(samples), m(samples);
    for (int i = 0; i < samples; ++i) {
        const double t = i * 0x1p-11;
        const double u = 1 - t;
        const double u3 = std::pow(u, 3.0), u2 = std::pow(u, 2.0), t2 = std::pow(t, 2.0), t3 = std::pow(t, 3.0);
        xs[i] = p0.x * u3 + 3 * p1.x * u2 * t + 3 * p2.x * u * t2 + p3.x * t3;
        ys[i] = p0.y * u3 + 3 * p1.y * u2 * t + 3 * p2.y * u * t2 + p3.y * t3;
    }
    m[0] = xs[0];
    for (int i = 1; i < samples; ++i) m[i] = atLeast(xs[i], m[i - 1]);

    BezierLUT lut;
    int k = 0;
    for (int j = 0; j < BezierLUT::size; ++j) {
        const double q = j / 255.0;
        double entry;
        if (m[0] >= q) {
            entry = ys[0];
        } else if (q >= m[samples - 1]) {
            entry = ys[samples - 1];
        } else {
            while (k < samples - 2 && q > m[k + 1]) ++k;
            const double span = m[k + 1] - m[k];
            const double f = span > 1e-10 ? clamped((q - m[k]) / span, 0, 1) : 0;
            entry = ys[k] + f * (ys[k + 1] - ys[k]);
        }
        lut.table[j] = clamped(entry, 0, 1);
    }
    return lut;
}

double lookupBezier(const BezierLUT& lut, double pressure) {
    return interpolate(lut.table.data(), BezierLUT::size, clamped(pressure, 0, 1));
}

double lookupDraw(const DrawConfig& config, double pressure) {
    const double q = clamped(pressure, 0, 1);
    if (config.count < 2 || static_cast<int>(config.values.size()) < config.count) return q;
    return clamped(interpolate(config.values.data(), config.count, q), 0, 1);
}

}  // namespace nw::PressureMappingKernel
