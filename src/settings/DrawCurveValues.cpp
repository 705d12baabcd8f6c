#include "settings/DrawCurveValues.h"

#include <cstddef>
#include <utility>

namespace nw::DrawCurve {

namespace {
// min(max(v, lo), hi); a NaN gives lo, as the engine's clamps do.
constexpr double clampedDrawValue(double v, double lo, double hi) {
    const double atLeast = v >= lo ? v : lo;
    return atLeast <= hi ? atLeast : hi;
}
}  // namespace

DrawConfig cleanedDrawValues(const std::vector<double>& v) {
    const int n = static_cast<int>(v.size());
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i) {
        if (v[i] >= 0) {
            if (first < 0) first = i;
            last = i;
        }
    }
    if (first < 0) return {};
    std::vector<double> c(v.size());
    for (int i = 0; i < n; ++i) c[i] = clampedDrawValue(v[i], 0, 1);
    for (int i = 0; i < first; ++i) c[i] = c[first];
    for (int i = last + 1; i < n; ++i) c[i] = c[last];
    int previous = first;
    for (int j = first + 1; j <= last; ++j) {
        if (!(v[j] >= 0)) continue;
        for (int m = 1; m < j - previous; ++m)
            c[previous + m] = c[previous] + (c[j] - c[previous]) * m / (j - previous);
        previous = j;
    }
    return {std::move(c), n};
}

std::vector<double> resampledDrawValues(const std::vector<double>& v, int count) {
    const int n = static_cast<int>(v.size());
    if (count < 2 || n < 2 || n == count) return v;
    const DrawConfig cleaned = cleanedDrawValues(v);
    if (cleaned.count == 0) return v;
    const std::vector<double>& c = cleaned.values;
    std::vector<double> out(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j) {
        const double p = (static_cast<double>(j) / (count - 1)) * (n - 1);
        const int i = static_cast<int>(p);
        const int k = i + 1 < n ? i + 1 : n - 1;
        out[j] = clampedDrawValue(c[i] + (c[k] - c[i]) * (p - i), 0, 1);
    }
    return out;
}

}  // namespace nw::DrawCurve
