#include "platform/Clock.h"

#include <time.h>

#include <atomic>
#include <mutex>

#include "platform/RunLoopDetail.h"

namespace nw::platform {
namespace {

std::int64_t readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

class SystemClock final : public Clock {
public:
    std::int64_t uptimeNanoseconds() const override { return readClock(CLOCK_MONOTONIC); }
    double wallTime() const override { return static_cast<double>(readClock(CLOCK_REALTIME)) / 1e9; }
};

std::atomic<Clock*>& currentClock() {
    static std::atomic<Clock*> clock{&Clock::system()};
    return clock;
}

// The overrides alive, a list from the latest (the one whose clock is current) down.
struct Overrides {
    std::mutex mutex;
    ScopedClockOverride* latest = nullptr;
};

Overrides& overrides() {
    static Overrides* o = new Overrides;  // overrides may end while statics go
    return *o;
}

}  // namespace

Clock& Clock::system() {
    static SystemClock* clock = new SystemClock;  // used by threads that may outlive statics
    return *clock;
}

Clock& Clock::current() { return *currentClock().load(); }

ScopedClockOverride::ScopedClockOverride(Clock& clock) : clock_(&clock) {
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        below_ = o.latest;
        if (below_) below_->above_ = this;
        o.latest = this;
        currentClock().store(clock_);
    }
    detail::clockChanged();
}

ScopedClockOverride::~ScopedClockOverride() {
    {
        Overrides& o = overrides();
        std::lock_guard lock(o.mutex);
        if (below_) below_->above_ = above_;
        if (above_) {
            above_->below_ = below_;  // a later override stays current
        } else {
            o.latest = below_;
            currentClock().store(below_ ? below_->clock_ : &Clock::system());
        }
    }
    detail::dropTimedWork(clock_);  // also waits for a timing thread reading the clock
    detail::clockChanged();
}

}  // namespace nw::platform
