#pragma once
// A clock for tests: time stands still until advance() moves it. While installed with
// ScopedClockOverride, advance() runs, in time order, every main-loop timer and delayed work
// item that falls due (including work that fired work schedules, when that is due too), and
// hands delayed work of other queues to those queues at their due time. Call advance() on
// the main thread.
//
//     ManualClock clock;
//     ScopedClockOverride use(clock);
//     MainQueue::asyncAfter(0.5, [] { ... });
//     clock.advance(0.5);   // runs it
#include "platform/Clock.h"

#include <atomic>

namespace nw::platform {

class ManualClock final : public Clock {
public:
    // Starts at the given uptime and wall time (default: uptime 1000 s, 2026-01-01 00:00 UTC).
    explicit ManualClock(double uptimeSeconds = 1000.0, double wallSeconds = 1767225600.0);

    std::int64_t uptimeNanoseconds() const override { return now_.load(); }
    double wallTime() const override;
    bool isManual() const override { return true; }

    // Moves time forward by `seconds` (negative values are ignored), firing what falls due.
    void advance(double seconds);
    // Moves the wall clock only (a user changing the date); uptime is unaffected.
    void setWallTime(double wallSeconds);

private:
    friend struct ManualClockAccess;
    std::atomic<std::int64_t> now_;
    std::atomic<std::int64_t> wallOffsetNs_;  // wall time minus uptime
};

}  // namespace nw::platform
