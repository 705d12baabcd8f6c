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

// Installs a clock for its lifetime (nests). The current clock is that of the latest override
// still alive, whatever order overrides end in: one that ends below a later one leaves the
// later clock installed and is taken out from under it, so an ended override's clock is never
// current again. When it ends, timers and delayed work that were scheduled against the clock
// are dropped, so nothing scheduled in virtual time leaks into whatever runs next, and a timing
// thread still looking at the clock is waited for. The clock must outlive its override.
class ScopedClockOverride {
public:
    explicit ScopedClockOverride(Clock& clock);
    ~ScopedClockOverride();
    ScopedClockOverride(const ScopedClockOverride&) = delete;
    ScopedClockOverride& operator=(const ScopedClockOverride&) = delete;

private:
    Clock* clock_;
    ScopedClockOverride* below_ = nullptr;  // the override installed before this one, if alive
    ScopedClockOverride* above_ = nullptr;  // the override installed over this one, if alive
};

}  // namespace nw::platform
