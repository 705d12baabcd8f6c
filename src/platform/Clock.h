#pragma once
// Time sources. `Clock::current()` is the system clock unless a test installs another one
// (usually a ManualClock) with ScopedClockOverride. Uptime is monotonic (seconds since boot,
// not counting suspend); wall time is seconds since 1970-01-01 UTC.
#include <cstdint>

namespace nw::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::int64_t uptimeNanoseconds() const = 0;
    virtual double wallTime() const = 0;
    // True for clocks that only move when told to (timers then wait for the clock, not for
    // real time).
    virtual bool isManual() const { return false; }
    double uptime() const { return static_cast<double>(uptimeNanoseconds()) / 1e9; }

    static Clock& current();
    static Clock& system();
};

// Shorthands for Clock::current().
inline double monotonicUptime() { return Clock::current().uptime(); }
inline double wallClockTime() { return Clock::current().wallTime(); }

// Installs a clock for its lifetime (nests). When it ends, timers and delayed work that
// were scheduled against the clock are dropped, so nothing scheduled in virtual time leaks
// into whatever runs next.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    Clock* clock_;
    Clock* previous_;
};

}  // namespace nw::platform
