#include "platform/Timer.h"

#include <algorithm>

#include "platform/Clock.h"
#include "platform/RunLoopDetail.h"

namespace nw::platform {
namespace {
constexpr double kMinimumInterval = 0.0001;
}

Timer::Timer(double interval, bool repeats, Callback callback)
    : interval_(std::max(interval, kMinimumInterval)), repeats_(repeats), callback_(std::move(callback)) {}

std::shared_ptr<Timer> Timer::scheduled(double intervalSeconds, bool repeats, Callback callback) {
    auto timer = std::make_shared<Timer>(intervalSeconds, repeats, std::move(callback));
    timer->scheduleAt(Clock::current().uptimeNanoseconds() + detail::secondsToNanoseconds(timer->interval_));
    return timer;
}

void Timer::invalidate() {
    valid_ = false;
    callback_ = nullptr;
}

bool Timer::isValid() const { return valid_; }

void Timer::setTolerance(double seconds) { tolerance_ = seconds > 0 ? seconds : 0; }

double Timer::fireDate() const { return static_cast<double>(fireDateNs_) / 1e9; }

void Timer::setFireDate(double uptimeSeconds) {
    if (valid_) scheduleAt(detail::secondsToNanoseconds(uptimeSeconds));  // the earlier date's callout is outdated
}

void Timer::fire() {
    if (!valid_) return;
    Callback callback = callback_;  // the callback may invalidate the timer, releasing its own copy
    if (!repeats_) invalidate();
    if (callback) callback(*this);
}

void Timer::scheduleAt(std::int64_t dueNs) {
    fireDateNs_ = dueNs;
    const std::uint64_t generation = ++generation_;
    // A callout rather than a block: a repeating timer reschedules itself at every firing, and a
    // block holding the timer would be allocated each time.
    detail::scheduleOnMain(dueNs, detail::Callout{[](void* timer, std::uint64_t scheduled) {
                                                      static_cast<Timer*>(timer)->fireScheduled(scheduled);
                                                  },
                                                  shared_from_this(), generation},
                           detail::secondsToNanoseconds(tolerance_),
                           repeats_ ? detail::secondsToNanoseconds(interval_) : 0);
}

void Timer::fireScheduled(std::uint64_t generation) {
    if (!valid_ || generation != generation_) return;
    if (repeats_) {
        const std::int64_t step = detail::secondsToNanoseconds(interval_);
        const std::int64_t now = Clock::current().uptimeNanoseconds();
        std::int64_t next = fireDateNs_ + step;
        if (next <= now) next += ((now - next) / step + 1) * step;  // skip missed fire dates
        scheduleAt(next);
    }
    fire();
}

}  // namespace nw::platform
