#include "platform/input/SimulatedTabletDriver.h"

#include "platform/Timer.h"
#include "platform/input/EventSystem.h"

namespace nw::platform {

SimulatedTabletDriver::SimulatedTabletDriver(EventSystem* system) : system_(system) {}

SimulatedTabletDriver::~SimulatedTabletDriver() { stop(); }

void SimulatedTabletDriver::setSource(std::unique_ptr<PenSampleSource> source) {
    source_ = std::move(source);
    hasPending_ = false;
}

void SimulatedTabletDriver::setReportRate(double hz) {
    rate_ = hz < 1.0 ? 1.0 : (hz > 2000.0 ? 2000.0 : hz);
    if (isRunning()) {
        stop();
        start();
    }
}

void SimulatedTabletDriver::start() {
    if (timer_ || !system_) return;
    timer_ = Timer::scheduled(1.0 / rate_, true, [this](Timer&) { tick(); });
}

void SimulatedTabletDriver::stop() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
}

void SimulatedTabletDriver::tick() {
    if (!hasPending_) {
        if (!source_ || !source_->next(pending_)) {
            stop();
            return;
        }
        hasPending_ = true;
    }
    // A sample that comes later than one report waits for the report nearest its time.
    const auto interval = static_cast<std::uint64_t>(1e9 / rate_);
    if (samplesPosted_ > 0 && pending_.delayNanos > interval) {
        const std::uint64_t elapsed = system_->now() - lastPostNanos_;
        if (elapsed + interval / 2 < pending_.delayNanos) return;
    }
    hasPending_ = false;
    post(pending_);
}

bool SimulatedTabletDriver::step() {
    PenSample sample;
    if (hasPending_) {
        sample = pending_;
        hasPending_ = false;
    } else if (!source_ || !source_->next(sample)) {
        return false;
    }
    post(sample);
    return true;
}

void SimulatedTabletDriver::post(const PenSample& sample) {
    if (!system_) return;
    const std::uint64_t now = system_->now();
    const std::size_t n = synthesizer_.synthesize(sample, now, events_);
    for (std::size_t i = 0; i < n; ++i) system_->post(events_[i], TapLocation::HID);
    lastPostNanos_ = now;
    ++samplesPosted_;
}

}  // namespace nw::platform
