#pragma once
// Queues of work. DispatchQueue::main() runs on the main run loop; a queue made with a label
// is serial and runs its blocks one after another on a thread of its own. Delayed work
// (asyncAfter) is timed by Clock::current(); a DispatchWorkItem can be cancelled until it
// starts, and a cancelled item never runs.
#include <functional>
#include <memory>
#include <string>

#include "platform/RunLoop.h"

namespace nw::platform {

class DispatchWorkItem {
public:
    DispatchWorkItem() = default;  // empty; performing it does nothing
    explicit DispatchWorkItem(std::function<void()> block);

    // Runs the block unless the item was cancelled.
    void perform() const;
    // Keeps the item from ever starting (a run in progress finishes). Thread-safe.
    void cancel() const;
    bool isCancelled() const;
    explicit operator bool() const { return state_ != nullptr; }
    // Copies share one item: cancelling any copy cancels all.
    friend bool operator==(const DispatchWorkItem& a, const DispatchWorkItem& b) { return a.state_ == b.state_; }

private:
    struct State;
    std::shared_ptr<State> state_;
};

class DispatchQueue {
public:
    static DispatchQueue& main();
    // A shared serial background queue for work that may leave the main thread.
    static DispatchQueue& global();

    explicit DispatchQueue(std::string label);  // a serial queue with its own thread
    ~DispatchQueue();                           // finishes the queued blocks, then ends
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    bool isCurrent() const;

    void async(std::function<void()> block);
    void async(const DispatchWorkItem& item);
    // Runs the block on the queue and waits for it; runs it directly when already on the
    // queue (where waiting would never end).
    void sync(const std::function<void()>& block);
    // Runs the work after `delaySeconds` on this queue (at once for delays of 0 or less,
    // still after the caller returns).
    void asyncAfter(double delaySeconds, const DispatchWorkItem& item);
    DispatchWorkItem asyncAfter(double delaySeconds, std::function<void()> block);

private:
    DispatchQueue(std::string label, RunLoop* loop);
    std::string label_;
    std::unique_ptr<RunLoopThread> thread_;
    RunLoop* loop_;
};

// The main queue in short.
namespace MainQueue {
inline void async(std::function<void()> block) { DispatchQueue::main().async(std::move(block)); }
inline DispatchWorkItem asyncAfter(double delaySeconds, std::function<void()> block) {
    return DispatchQueue::main().asyncAfter(delaySeconds, std::move(block));
}
inline void asyncAfter(double delaySeconds, const DispatchWorkItem& item) {
    DispatchQueue::main().asyncAfter(delaySeconds, item);
}
// Runs everything that is queued or due on the main queue (main thread only).
inline void drain() { RunLoop::runUntilIdle(); }
}  // namespace MainQueue

}  // namespace nw::platform
