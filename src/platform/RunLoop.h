#pragma once
// Run loops. The main run loop is the program's main thread: in programs Qt's event loop
// drives it (work and timers arrive through the QCoreApplication), in plain tests
// runUntilIdle() drains it deterministically. A RunLoopThread is a thread with a run loop of
// its own that other threads hand blocks to (perform) or wait on (performAndWait).
//
// Timers (Timer.h) and delayed work (DispatchQueue.h) are timed by Clock::current(); with a
// ManualClock installed they fire only when the clock is advanced.
#include <functional>
#include <memory>
#include <string>

#include "platform/ThreadPriority.h"

namespace nw::platform {

namespace detail {
struct LoopState;
}

bool isMainThread();

class RunLoop {
public:
    static RunLoop& main();
    // The run loop of the calling thread: the main loop on the main thread, the thread's own
    // loop on a RunLoopThread, nothing elsewhere.
    static RunLoop* current();

    bool isCurrent() const;
    // Queues the block and wakes the loop. Blocks run in the order they were queued. A
    // stopped loop drops the block (and says so in the log).
    void perform(std::function<void()> block);
    // Runs the block on this loop and returns when it has run: directly when called on the
    // loop's own thread, otherwise queued, the loop woken and the caller waiting. False when
    // the loop is stopped and the block did not run.
    bool performAndWait(const std::function<void()>& block);

    // Main loop, main thread: runs queued work and due timers and delayed work until none is
    // left, including work queued by that work.
    static void runUntilIdle();
    // Main loop, main thread: keeps running queued and due work (and Qt's events when there
    // is an application) until `done` returns true or the timeout (real time) passes; for
    // tests that wait on work other threads post to the main queue. True when done.
    static bool runUntil(const std::function<bool()>& done, double timeoutSeconds);

    explicit RunLoop(std::shared_ptr<detail::LoopState> state);
    const std::shared_ptr<detail::LoopState>& state() const { return state_; }

private:
    std::shared_ptr<detail::LoopState> state_;
};

// A thread running its own run loop until stopped or destroyed.
class RunLoopThread {
public:
    // A thread of the user-interactive class asks the system for a raised priority before its
    // first block runs (ThreadPriority.h).
    explicit RunLoopThread(std::string name, QualityOfService quality = QualityOfService::standard);
    ~RunLoopThread();  // stops and joins
    RunLoopThread(const RunLoopThread&) = delete;
    RunLoopThread& operator=(const RunLoopThread&) = delete;

    RunLoop& runLoop() { return loop_; }
    const std::string& name() const { return name_; }
    // Lets the blocks already queued finish, then ends the thread. Safe from any thread,
    // including the loop's own.
    void stop();

private:
    struct Impl;
    std::string name_;
    RunLoop loop_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace nw::platform
