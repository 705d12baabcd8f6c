#pragma once
// Asynchronous steps of the virtual-device model: coroutines that run on the main thread and
// suspend only where they sleep. A sleep is timed by the platform clock (so a manual clock in
// tests moves them on), never by blocking a thread.
//
//     Task<bool> waitForSomething() { co_await sleepFor(0.25); co_return true; }
//     TaskHandle h = scope.spawn(run());   // starts on the next turn of the main queue
//     h.cancel();                          // a sleeping step wakes at once; see sleepFor()
//
// A spawned task and every task it awaits share one cancellation state. Cancelling never
// stops a coroutine by force: a sleep ends early and answers true, and the code decides what
// that means (most steps of the model treat it as a finished sleep). A TaskScope owns what it
// spawned: destroying the scope destroys the suspended tasks, so no step resumes on an object
// that is gone. Main thread only.
#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/DispatchQueue.h"

namespace nw {

// The shared state of one spawned task and the tasks it awaits.
struct TaskState {
    bool cancelled = false;
    bool finished = false;
    // The wake-up of the one sleep in progress (there is at most one: the innermost step).
    platform::DispatchWorkItem pendingWake;
    std::coroutine_handle<> sleeper;
    std::coroutine_handle<> root;  // the spawned coroutine while it lives
    std::shared_ptr<void> alive;   // dropped when the owning scope destroys the task

    // Cancels the pending wake and resumes the sleeper on the next turn of the main queue.
    void cancel();
};

// Handle of a spawned task: cancel it or ask whether it ended.
class TaskHandle {
public:
    TaskHandle() = default;
    explicit TaskHandle(std::shared_ptr<TaskState> state) : state_(std::move(state)) {}
    void cancel() const {
        if (state_) state_->cancel();
    }
    bool isCancelled() const { return state_ && state_->cancelled; }
    bool isFinished() const { return !state_ || state_->finished; }
    explicit operator bool() const { return state_ != nullptr; }
    friend bool operator==(const TaskHandle& a, const TaskHandle& b) { return a.state_ == b.state_; }

private:
    std::shared_ptr<TaskState> state_;
};

namespace detail {

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::shared_ptr<TaskState> state;
    bool detached = false;

    std::suspend_always initial_suspend() noexcept { return {}; }
    struct Final {
        bool await_ready() const noexcept { return false; }
        template <class P>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<P> h) noexcept {
            auto& p = h.promise();
            if (p.detached) {
                if (p.state) {
                    p.state->finished = true;
                    p.state->root = {};
                }
                h.destroy();
                return std::noop_coroutine();
            }
            return p.continuation ? p.continuation : std::noop_coroutine();
        }
        void await_resume() const noexcept {}
    };
    Final final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <class T>
struct Promise : PromiseBase {
    std::optional<T> value;
    void return_value(T v) { value = std::move(v); }
};
template <>
struct Promise<void> : PromiseBase {
    void return_void() noexcept {}
};

}  // namespace detail

template <class T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::Promise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : h_(std::exchange(other.h_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            if (h_) h_.destroy();
            h_ = std::exchange(other.h_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (h_) h_.destroy();
    }

    bool await_ready() const noexcept { return false; }
    template <class P>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<P> awaiting) noexcept {
        h_.promise().continuation = awaiting;
        h_.promise().state = awaiting.promise().state;
        return h_;
    }
    T await_resume() {
        if constexpr (!std::is_void_v<T>) return std::move(*h_.promise().value);
    }

    Handle release() { return std::exchange(h_, {}); }

private:
    explicit Task(Handle h) : h_(h) {}
    Handle h_;
};

// Suspends for `seconds` of platform time. Answers true when the sleep ended early because the
// task was cancelled (or had been cancelled before it began).
class SleepFor {
public:
    explicit SleepFor(double seconds) : seconds_(seconds) {}
    bool await_ready() const noexcept { return false; }
    template <class P>
    void await_suspend(std::coroutine_handle<P> h) {
        state_ = h.promise().state;
        suspend(h);
    }
    bool await_resume() {
        if (!state_) return false;
        state_->sleeper = {};
        state_->pendingWake = {};
        return state_->cancelled;
    }

private:
    void suspend(std::coroutine_handle<> h);
    double seconds_;
    std::shared_ptr<TaskState> state_;
};
inline SleepFor sleepFor(double seconds) { return SleepFor(seconds); }

// The cancellation flag of the running task (false outside a spawned task).
class CurrentTaskCancelled {
public:
    bool await_ready() const noexcept { return false; }
    template <class P>
    bool await_suspend(std::coroutine_handle<P> h) noexcept {
        cancelled_ = h.promise().state && h.promise().state->cancelled;
        return false;  // never suspends
    }
    bool await_resume() const noexcept { return cancelled_; }

private:
    bool cancelled_ = false;
};
inline CurrentTaskCancelled isTaskCancelled() { return {}; }

// Owns spawned tasks; destroying it destroys the ones still suspended.
class TaskScope {
public:
    TaskScope() = default;
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

    // Starts the task on the next turn of the main queue (the caller returns first).
    TaskHandle spawn(Task<void> task);
    // Starts it now, running until its first suspension.
    TaskHandle spawnNow(Task<void> task);

private:
    TaskHandle start(Task<void> task, bool now);
    std::vector<std::shared_ptr<TaskState>> tasks_;
};

}  // namespace nw
