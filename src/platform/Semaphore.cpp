#include "platform/Semaphore.h"

#include <chrono>

#include "platform/RunLoopDetail.h"

namespace nw::platform {

void Semaphore::signal() {
    // Notified under the lock: a waiter that wakes may destroy the semaphore right away.
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

void Semaphore::wait() {
    std::unique_lock lock(mutex_);
    cv_.wait(lock, [this] { return value_ > 0; });
    --value_;
}

bool Semaphore::wait(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    const auto timeout = std::chrono::nanoseconds(detail::secondsToNanoseconds(timeoutSeconds > 0 ? timeoutSeconds : 0));
    if (!cv_.wait_for(lock, timeout, [this] { return value_ > 0; })) return false;
    --value_;
    return true;
}

}  // namespace nw::platform
