#include "engine/KalmanPositionFilter.h"

#include <cmath>

namespace nw {

namespace {
// -0.0055 / ln 0.95: the decay is exactly 0.95 at a step of 5.5 ms.
constexpr double kDecayTime = 0.10722649160423019;
constexpr double kRealStep = 0.0055;

struct Step {
    double decay;
    double qp;
    double qv;
    double h;
    double r;  // measurement noise
};

void update(KalmanPositionFilter::AxisState& s, double m, const Step& k) {
    const double pp = s.positionVariance + k.qp;
    const double pv = s.velocityVariance + k.qv;
    const double kp = pp / (pp + k.r);
    const double kv = pv / (pv + k.r);
    const double vHat = s.velocity * k.decay;
    const double pHat = s.position + vHat * k.h;
    const double e = m - pHat;
    s.position = pHat + kp * e;
    s.velocity = vHat + kv * e / k.h;
    s.positionVariance = (1 - kp) * pp;
    s.velocityVariance = (1 - kv) * pv;
}
}  // namespace

KalmanPositionFilter::KalmanPositionFilter(std::string name, double processNoise, double measurementNoise,
                                           FilterTiming::Mode timing, std::shared_ptr<SampleIntervalClock> clock)
    : name_(std::move(name)),
      processNoise_(processNoise),
      measurementNoise_(measurementNoise),
      timing_(timing),
      clock_(std::move(clock)) {}

FilterPoint KalmanPositionFilter::process(double t, double mx, double my) {
    const bool real = timing_ == FilterTiming::Mode::real;
    if (isFirst_) {
        isFirst_ = false;
        x_.position = mx;
        y_.position = my;
        x_.velocity = 0;
        y_.velocity = 0;
        if (real) clock_->tick(t);  // records the timestamp
        return {mx, my};
    }
    Step k{0.95, processNoise_, processNoise_, 0.001, measurementNoise_};
    if (real) {
        const double dt = clock_->tick(t);
        const double r = dt / kRealStep;
        k.decay = std::exp(-dt / kDecayTime);
        // The powers as pow() gives them: squaring the rounded square would round twice and miss
        // the fourth power's last digit for about half of all steps.
        k.qp = processNoise_ * (r * r);
        k.qv = processNoise_ * std::pow(r, 4.0);
        k.h = kRealStep;
    }
    update(x_, mx, k);
    update(y_, my, k);
    return {x_.position, y_.position};
}

void KalmanPositionFilter::reset() {
    x_ = AxisState{};
    y_ = AxisState{};
    isFirst_ = true;
}

}  // namespace nw
