#pragma once
// The yardstick of the benchmarks: a plain textbook one-euro filter on one axis. BM_OneEuroTextbook
// times it on its own; benchmarks that report a ratio to it time a short run of it beside their own
// loop, so that the ratio comes from the same run on the same machine state.
#include <array>
#include <chrono>
#include <cmath>

namespace nw::bench {

// One-euro filter as usually written: a low-pass on the value whose cutoff follows the low-passed
// derivative, with the rate taken from the timestamps.
class TextbookOneEuro {
public:
    // The settings every yardstick run uses (strength 0.5 on the 5.5 ms starting interval).
    static TextbookOneEuro yardstick() { return TextbookOneEuro(0.5 / 5.5, 0.03, 1 / 5.5); }
    TextbookOneEuro(double minCutoff, double beta, double dCutoff) : minCutoff_(minCutoff), beta_(beta), dCutoff_(dCutoff) {}

    double operator()(double x, double timestamp) {
        if (hasTime_ && timestamp != lastTime_) rate_ = 1.0 / (timestamp - lastTime_);
        lastTime_ = timestamp;
        hasTime_ = true;
        const double dx = hasRaw_ ? (x - lastRaw_) * rate_ : 0.0;
        const double edx = dx_.filter(dx, alpha(dCutoff_));
        const double cutoff = minCutoff_ + beta_ * std::fabs(edx);
        hasRaw_ = true;
        lastRaw_ = x;
        return x_.filter(x, alpha(cutoff));
    }

private:
    struct LowPass {
        double y = 0;
        bool initialised = false;
        double filter(double v, double a) {
            y = initialised ? a * v + (1 - a) * y : v;
            initialised = true;
            return y;
        }
    };
    double alpha(double cutoff) const {
        const double te = 1.0 / rate_;
        const double tau = 1.0 / (2 * M_PI * cutoff);
        return 1.0 / (1.0 + tau / te);
    }

    double minCutoff_, beta_, dCutoff_;
    double rate_ = 200;
    double lastTime_ = 0;
    bool hasTime_ = false;
    bool hasRaw_ = false;
    double lastRaw_ = 0;
    LowPass x_, dx_;
};

// Seconds per sample of the yardstick, from a short run over a 200 Hz wobbly line whose values
// are ready before the clock starts (as BM_OneEuroTextbook's are).
inline double secondsPerTextbookSample() {
    constexpr int kValues = 1024;
    constexpr int kSamples = 400000;
    static const auto values = [] {
        std::array<double, kValues> v{};
        for (int i = 0; i < kValues; ++i) v[i] = 800 + 300 * std::cos(i * 0.0061359231515425649);  // 2 pi / 1024
        return v;
    }();
    auto filter = TextbookOneEuro::yardstick();
    double t = 1, sink = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSamples; ++i) {
        sink += filter(values[i & (kValues - 1)], t);
        t += 0.005;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    volatile double keep = sink;
    (void)keep;
    return seconds / kSamples;
}

}  // namespace nw::bench
