#include "platform/input/SimulatedTabletDriver.h"

#include "platform/Timer.h"
#include "platform/input/EventSystem.h"

namespace nw::platform {

SimulatedTabletDriver::SimulatedTabletDriver(EventSystem* system) : system_(system) {}

SimulatedTabletDriver::~SimulatedTabletDriver() { stop(); }

void SimulatedTabletDriver::setSource(std::unique_ptr<PenSampleSource> source) {
    samples_.setSource(std::move(source));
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
    PenSample sample;
    switch (samples_.tick(system_->now(), rate_, sample)) {
        case PacedPenSamples::Tick::ended: stop(); return;
        case PacedPenSamples::Tick::wait: return;
        case PacedPenSamples::Tick::sample: post(sample); return;
    }
}

bool SimulatedTabletDriver::step() {
    PenSample sample;
    if (!samples_.next(sample)) return false;
    post(sample);
    return true;
}

void SimulatedTabletDriver::post(const PenSample& sample) {
    if (!system_) return;
    const std::uint64_t now = system_->now();
    const std::size_t n = synthesizer_.synthesize(sample, now, events_);
    for (std::size_t i = 0; i < n; ++i) system_->post(events_[i], TapLocation::HID);
    samples_.noteSent(now);
}

}  // namespace nw::platform
