#pragma once
// A counting semaphore for handing results between threads. Timeouts are real time.
#include <condition_variable>
#include <mutex>

namespace nw::platform {

class Semaphore {
public:
    explicit Semaphore(long value = 0) : value_(value) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    void signal();
    void wait();
    // False when the timeout passed without a signal.
    bool wait(double timeoutSeconds);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

}  // namespace nw::platform
