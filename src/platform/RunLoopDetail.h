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

// The blocks queued on a loop, first in first out: a ring that grows only when more blocks wait
// than ever before, so a steady stream of small blocks (a pointer's worth of capture, which
// std::function keeps inline) is queued without allocating.
class BlockQueue {
public:
    bool empty() const { return count_ == 0; }
    std::size_t size() const { return count_; }
    std::function<void()>& front() { return ring_[head_]; }
    void pop_front() {
        ring_[head_] = nullptr;
        head_ = (head_ + 1) % ring_.size();
        --count_;
    }
    void push_back(std::function<void()> block) {
        if (count_ == ring_.size()) grow();
        ring_[(head_ + count_) % ring_.size()] = std::move(block);
        ++count_;
    }

private:
    void grow() {
        std::vector<std::function<void()>> bigger(ring_.empty() ? 64 : ring_.size() * 2);
        for (std::size_t i = 0; i < count_; ++i) bigger[i] = std::move(ring_[(head_ + i) % ring_.size()]);
        ring_ = std::move(bigger);
        head_ = 0;
    }
    std::vector<std::function<void()>> ring_;
    std::size_t head_ = 0, count_ = 0;
};

struct LoopState {
    std::mutex mutex;
    std::condition_variable cv;
    BlockQueue queue;
    std::thread::id thread;
    bool isMain = false;
    bool stopped = false;
};

// Work that is scheduled without allocating: a function, the object it runs on (kept alive until
// it has run) and an argument. What a repeating timer schedules at each firing.
struct Callout {
    void (*run)(void* object, std::uint64_t argument) = nullptr;
    std::shared_ptr<void> object;
    std::uint64_t argument = 0;
};

// Work due at an uptime. Entries with equal due times keep the order they were scheduled in.
struct TimedEntry {
    std::int64_t due = 0;
    std::uint64_t seq = 0;
    const Clock* clock = nullptr;      // the clock it was scheduled against
    std::weak_ptr<LoopState> target;   // empty: the main loop
    std::function<void()> work;
    Callout callout;                   // main loop only; runs after `work`, when set
    std::int64_t tolerance = 0;        // main loop only: how much later than `due` it may run
    std::int64_t period = 0;           // main loop only: a repeating timer's next entry comes this much later
    void run() {
        if (work) work();
        if (callout.run) callout.run(callout.object.get(), callout.argument);
    }
};

std::int64_t secondsToNanoseconds(double seconds);

// Runs `work` on the main loop once Clock::current() reaches `due`.
void scheduleOnMain(std::int64_t due, std::function<void()> work);
// `tolerance` (ns): how much later it may run, so that it can share a wake-up of the main thread
// with other work rather than have one of its own. `period` (ns, 0: none): a repeating timer's
// interval, whose next entry is scheduled at `due + period` when this one runs; the main loop's
// timer then repeats by itself rather than being set again at every firing.
void scheduleOnMain(std::int64_t due, Callout callout, std::int64_t tolerance = 0, std::int64_t period = 0);
// How often the main loop's timer was set (for benchmarks).
std::uint64_t mainTimerSettings();
// How often the main loop's queue woke it through its eventfd (for benchmarks).
std::uint64_t mainQueueWakes();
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
