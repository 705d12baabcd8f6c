/*
 * Turns elapsed time into pen reports: a repeating timer calls tick(), which works out how many
 * reports are due, asks samples_ for each and posts the synthesized events. step() takes the next
 * sample without the timer and ends in the same post(). The event system supplies the clock for
 * both ways, so without one start() and post() do nothing.
 */
#include "platform/input/SimulatedTabletDriver.h"

#include <cstdio>

#include "platform/Log.h"
#include "platform/Timer.h"
#include "platform/input/EventSystem.h"

namespace nw::platform {

SimulatedTabletDriver::SimulatedTabletDriver(EventSystem* system) : system_(system) {}

// The timer's callback holds `this`, so it must not outlive the driver.
SimulatedTabletDriver::~SimulatedTabletDriver() { stop(); }

void SimulatedTabletDriver::setSource(std::unique_ptr<PenSampleSource> source) {
    samples_.setSource(std::move(source));
}

void SimulatedTabletDriver::setReportRate(double hz) {
    rate_ = hz < 1.0 ? 1.0 : (hz > 2000.0 ? 2000.0 : hz);
    // The timer's interval and reportsDue_ both belong to the old rate; a restart counts from zero
    // at the new one.
    if (isRunning()) {
        stop();
        start();
    }
}

void SimulatedTabletDriver::start() {
    if (timer_ || !system_) return;
    startNanos_ = lastLogNanos_ = system_->now();
    reportsDue_ = 0;
    postedAtLastLog_ = samples_.sent();
    timer_ = Timer::scheduled(1.0 / rate_, true, [this](Timer&) { tick(); });
}

void SimulatedTabletDriver::stop() {
    if (!timer_) return;
    timer_->invalidate();
    timer_.reset();
}

void SimulatedTabletDriver::tick() {
    const std::uint64_t now = system_->now();
    const double interval = 1e9 / rate_;
    // The small addition absorbs rounding: at 300 Hz report 1 is stamped 3333333 ns, which divides
    // to 0.9999999 and would otherwise truncate to 0.
    const auto due = static_cast<std::uint64_t>(static_cast<double>(now - startNanos_) / interval + 1e-6);
    // With 50 reports done and 100 due, the count jumps to 80 and the loop makes 81 to 100.
    if (due > reportsDue_ + kMaxCatchUp) reportsDue_ = due - kMaxCatchUp;
    while (reportsDue_ < due) {
        ++reportsDue_;
        // Computed from the start, not from the previous stamp, so truncation to whole nanoseconds
        // does not add up.
        const std::uint64_t at = startNanos_ + static_cast<std::uint64_t>(static_cast<double>(reportsDue_) * interval);
        PenSample sample;
        switch (samples_.tick(at, rate_, sample)) {
            case PacedPenSamples::Tick::ended: stop(); return;
            case PacedPenSamples::Tick::wait: continue;
            case PacedPenSamples::Tick::sample: post(sample, at); continue;
        }
    }
    if (now - lastLogNanos_ >= 5'000'000'000u) {
        const std::uint64_t posted = samples_.sent() - postedAtLastLog_;
        const double seconds = static_cast<double>(now - lastLogNanos_) / 1e9;
        char line[128];
        std::snprintf(line, sizeof line, "[Tablet] %llu Berichte in %.2f s (%.0f/s, eingestellt %.0f/s)",
                      static_cast<unsigned long long>(posted), seconds, static_cast<double>(posted) / seconds, rate_);
        Log::info(line);
        lastLogNanos_ = now;
        postedAtLastLog_ = samples_.sent();
    }
}

bool SimulatedTabletDriver::step() {
    PenSample sample;
    if (!samples_.next(sample)) return false;
    post(sample);
    return true;
}

void SimulatedTabletDriver::post(const PenSample& sample) {
    if (system_) post(sample, system_->now());
}

void SimulatedTabletDriver::post(const PenSample& sample, std::uint64_t atNanos) {
    if (!system_) return;
    const std::size_t n = synthesizer_.synthesize(sample, atNanos, events_);
    for (std::size_t i = 0; i < n; ++i) system_->post(events_[i], TapLocation::HID);
    samples_.noteSent(atNanos);
}

}  // namespace nw::platform
