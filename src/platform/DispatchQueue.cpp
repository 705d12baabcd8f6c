/*
 * Puts blocks on a run loop, either the main one or that of a thread the queue owns. Cancellable
 * items travel as small closures that hold a copy of the item, and the cancelled flag is looked at
 * when the closure runs, not when it is queued. Delays become absolute due times on the current
 * clock before they reach the loop's scheduler.
 */
#include "platform/DispatchQueue.h"

#include <atomic>

#include "platform/Clock.h"
#include "platform/RunLoopDetail.h"

namespace nw::platform {

// Shared by all copies of an item. The flag is atomic because cancel() may come from a different
// thread than the one performing.
struct DispatchWorkItem::State {
    std::function<void()> block;
    std::atomic<bool> cancelled{false};
};

DispatchWorkItem::DispatchWorkItem(std::function<void()> block) : state_(std::make_shared<State>()) {
    state_->block = std::move(block);
}

void DispatchWorkItem::perform() const {
    if (state_ && !state_->cancelled.load() && state_->block) state_->block();
}

void DispatchWorkItem::cancel() const {
    if (state_) state_->cancelled = true;
}

bool DispatchWorkItem::isCancelled() const { return state_ && state_->cancelled.load(); }

DispatchQueue& DispatchQueue::main() {
    static DispatchQueue* queue = new DispatchQueue("main", &RunLoop::main());
    return *queue;
}

DispatchQueue& DispatchQueue::global() {
    static DispatchQueue* queue = new DispatchQueue("nw.global");  // lives as long as the process
    return *queue;
}

DispatchQueue::DispatchQueue(std::string label, RunLoop* loop) : label_(std::move(label)), loop_(loop) {}

// Relies on the members' declaration order: the label is set before the thread takes it, and the
// thread exists before its loop's address is taken.
DispatchQueue::DispatchQueue(std::string label)
    : label_(std::move(label)), thread_(std::make_unique<RunLoopThread>(label_)), loop_(&thread_->runLoop()) {}

DispatchQueue::~DispatchQueue() = default;

bool DispatchQueue::isCurrent() const { return loop_->isCurrent(); }

void DispatchQueue::async(std::function<void()> block) { loop_->perform(std::move(block)); }

void DispatchQueue::async(const DispatchWorkItem& item) {
    loop_->perform([item] { item.perform(); });
}

void DispatchQueue::sync(const std::function<void()>& block) { loop_->performAndWait(block); }

void DispatchQueue::asyncAfter(double delaySeconds, const DispatchWorkItem& item) {
    // Written as a negation so that a NaN delay also takes this path.
    if (!(delaySeconds > 0)) {
        async(item);
        return;
    }
    const std::int64_t due = Clock::current().uptimeNanoseconds() + detail::secondsToNanoseconds(delaySeconds);
    auto work = [item] { item.perform(); };
    // The main loop has a scheduling call of its own; other loops are reached through their state.
    if (loop_ == &RunLoop::main())
        detail::scheduleOnMain(due, std::move(work));
    else
        detail::scheduleOnLoop(loop_->state(), due, std::move(work));
}

DispatchWorkItem DispatchQueue::asyncAfter(double delaySeconds, std::function<void()> block) {
    DispatchWorkItem item(std::move(block));
    asyncAfter(delaySeconds, item);
    return item;
}

}  // namespace nw::platform
