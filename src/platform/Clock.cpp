#include "platform/Clock.h"

#include <time.h>

#include <atomic>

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

}  // namespace

Clock& Clock::system() {
    static SystemClock* clock = new SystemClock;  // used by threads that may outlive statics
    return *clock;
}

Clock& Clock::current() { return *currentClock().load(); }

ScopedClockOverride::ScopedClockOverride(Clock& clock)
    : clock_(&clock), previous_(currentClock().exchange(&clock)) {
    detail::clockChanged();
}

ScopedClockOverride::~ScopedClockOverride() {
    currentClock().store(previous_);
    detail::dropTimedWork(clock_);
    detail::clockChanged();
}

}  // namespace nw::platform
