#pragma once
// Running estimate of the interval between pen samples, shared by the time-aware filters of one
// chain. An exponential moving average (weight 1/64) clamped to 0.5...50 ms that ignores gaps,
// time reversals, repeated timestamps and the short intervals right after a gap.
#include <cmath>
#include <optional>

#include "engine/FilterMath.h"

namespace nw {

class SampleIntervalClock final {
public:
    explicit SampleIntervalClock(double step) : step_(step) {}

    // Takes one sample time (seconds) and returns the current estimate.
    double tick(double timestamp) {
        if (!std::isfinite(timestamp)) return step_;
        if (!hasLast_) {
            hasLast_ = true;
            lastTimestamp_ = timestamp;
            return step_;
        }
        if (timestamp == lastTimestamp_) return step_;  // another filter of the same sample
        const double d = timestamp - lastTimestamp_;
        lastTimestamp_ = timestamp;
        if (!(d > 0)) return step_;  // time went backwards
        if (d > atLeast(4 * step_, 0.06)) {
            afterGap_ = true;
            return step_;
        }
        if (afterGap_ && d < 0.5 * step_) return step_;  // short interval right after a gap
        afterGap_ = false;
        step_ = clamped(step_ + (d - step_) * 0.015625, 0.0005, 0.05);
        return step_;
    }

    double step() const { return step_; }
    std::optional<double> lastTimestamp() const {
        return hasLast_ ? std::optional<double>(lastTimestamp_) : std::nullopt;
    }
    bool afterGap() const { return afterGap_; }

    // Forgets the last timestamp and the gap flag; the learned step stays.
    void clearTimestamp() {
        hasLast_ = false;
        lastTimestamp_ = 0;
        afterGap_ = false;
    }

private:
    double step_;
    double lastTimestamp_ = 0;
    bool hasLast_ = false;
    bool afterGap_ = false;
};

}  // namespace nw
