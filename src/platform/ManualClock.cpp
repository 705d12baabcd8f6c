/*
 * Keeps uptime and a wall-clock offset in nanoseconds, and advances by firing due work one item at
 * a time until the target is reached.
 */
#include "platform/ManualClock.h"

#include "platform/RunLoopDetail.h"

namespace nw::platform {

ManualClock::ManualClock(double uptimeSeconds, double wallSeconds)
    : now_(detail::secondsToNanoseconds(uptimeSeconds)),
      wallOffsetNs_(detail::secondsToNanoseconds(wallSeconds) - detail::secondsToNanoseconds(uptimeSeconds)) {}

double ManualClock::wallTime() const { return static_cast<double>(now_.load() + wallOffsetNs_.load()) / 1e9; }

void ManualClock::setWallTime(double wallSeconds) {
    wallOffsetNs_ = detail::secondsToNanoseconds(wallSeconds) - now_.load();
}

void ManualClock::advance(double seconds) {
    const std::int64_t step = seconds > 0 ? detail::secondsToNanoseconds(seconds) : 0;
    const std::int64_t target = now_.load() + step;
    if (&Clock::current() != this) {
        now_ = target;
        return;
    }
    for (;;) {
        detail::drainMainQueue();
        const bool fired = detail::fireEarliestDue(target, [this](std::int64_t due) {
            // Moves to each due time but never back: an item due at 5 s when the clock shows 7 s
            // leaves it at 7 s.
            if (due > now_.load()) now_ = due;
        });
        if (!fired) break;
    }
    // Covers what remains after the last due item.
    now_ = target;
    detail::drainMainQueue();
}

}  // namespace nw::platform
