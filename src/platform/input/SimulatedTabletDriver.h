#pragma once
// A simulated tablet and its driver: reads pen samples from a source at the tablet's report
// rate and posts the events the driver would post for them (TabletEventSynthesizer) into the
// event system at the HID level, stamped with the platform clock.
//
// start() runs it on a repeating main-loop timer at the report rate: each firing posts the reports
// due by then, each stamped at its own time, so that a timer that fires late (a busy main loop)
// does not slow the tablet down (at most kMaxCatchUp reports at once; older ones are dropped,
// as a full report queue would). A sample whose delay is longer than a report interval waits
// for as many reports as it takes. Every 5 s it logs the reports it posted. step() and post() do
// the same by hand, which is how tests and benchmarks drive it. With a manual clock installed
// the timer fires only when the clock is advanced.
#include <cstdint>
#include <memory>

#include "platform/input/PacedPenSamples.h"
#include "platform/input/PenSampleSource.h"
#include "platform/input/TabletEventSynthesizer.h"

namespace nw::platform {

class EventSystem;
class Timer;

class SimulatedTabletDriver {
public:
    explicit SimulatedTabletDriver(EventSystem* system = nullptr);
    ~SimulatedTabletDriver();
    SimulatedTabletDriver(const SimulatedTabletDriver&) = delete;
    SimulatedTabletDriver& operator=(const SimulatedTabletDriver&) = delete;

    void attach(EventSystem* system) { system_ = system; }
    EventSystem* system() const { return system_; }

    void setSource(std::unique_ptr<PenSampleSource> source);
    PenSampleSource* source() const { return samples_.source(); }
    // Reports per second (default 200); values outside 1 ... 2000 are clamped.
    void setReportRate(double hz);
    double reportRate() const { return rate_; }
    void setIdentity(const TabletIdentity& identity) { synthesizer_.setIdentity(identity); }
    const TabletIdentity& identity() const { return synthesizer_.identity(); }

    // Posts the next sample's events on every report; stops by itself at the end of the source.
    void start();
    void stop();
    bool isRunning() const { return timer_ != nullptr; }

    // Takes the next sample from the source and posts it now; false at the end of the source.
    bool step();
    // Posts the events for this sample now.
    void post(const PenSample& sample);

    std::uint64_t samplesPosted() const { return samples_.sent(); }
    const TabletEventSynthesizer& synthesizer() const { return synthesizer_; }

private:
    void tick();
    void post(const PenSample& sample, std::uint64_t atNanos);
    // The most reports one firing of the timer posts (20 ms at 1000 Hz).
    static constexpr std::uint64_t kMaxCatchUp = 20;

    EventSystem* system_;
    std::uint64_t startNanos_ = 0;
    std::uint64_t reportsDue_ = 0;  // reports whose time has come since the start
    std::uint64_t lastLogNanos_ = 0;
    std::uint64_t postedAtLastLog_ = 0;
    PacedPenSamples samples_;
    TabletEventSynthesizer synthesizer_;
    TabletEventSynthesizer::Events events_;
    double rate_ = 200.0;
    std::shared_ptr<Timer> timer_;
};

}  // namespace nw::platform
