#pragma once
// Running estimate of the interval between pen samples, shared by the time-aware filters of one
// chain. An exponential moving average (weight 1/64) clamped to 0.5...50 ms that ignores gaps,
// time reversals, repeated timestamps and the short intervals right after a gap.
#include <optional>

namespace nw {

class SampleIntervalClock final {
public:
    explicit SampleIntervalClock(double step) : step_(step) {}

    // Takes one sample time (seconds) and returns the current estimate.
    double tick(double timestamp);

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
