#pragma once
// Internals shared by the run-loop sources (not for use outside src/platform).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace nw::platform {
class Clock;
}

namespace nw::platform::detail {

struct LoopState {
    std::mutex mutex;
    std::condition_variable cv;
    std::deque<std::function<void()>> queue;
    std::thread::id thread;
    bool isMain = false;
    bool stopped = false;
};

// Work due at an uptime. Entries with equal due times keep the order they were scheduled in.
struct TimedEntry {
    std::int64_t due = 0;
    std::uint64_t seq = 0;
    const Clock* clock = nullptr;      // the clock it was scheduled against
    std::weak_ptr<LoopState> target;   // empty: the main loop
    std::function<void()> work;
};

std::int64_t secondsToNanoseconds(double seconds);

// Runs `work` on the main loop once Clock::current() reaches `due`.
void scheduleOnMain(std::int64_t due, std::function<void()> work);
// Hands `work` to another loop once Clock::current() reaches `due`.
void scheduleOnLoop(const std::shared_ptr<LoopState>& target, std::int64_t due, std::function<void()> work);
// Forgets every timed entry scheduled against `clock`.
void dropTimedWork(const Clock* clock);
// Tells the timing machinery that the current clock changed.
void clockChanged();

// For ManualClock::advance: runs queued main-loop work.
void drainMainQueue();
// Takes the earliest timed entry (main loop or other loops) due at or before `limit`,
// calls `reached(due)` and then runs it (main loop) or hands it to its loop. False when
// nothing is due by `limit`.
bool fireEarliestDue(std::int64_t limit, const std::function<void(std::int64_t)>& reached);

}  // namespace nw::platform::detail
